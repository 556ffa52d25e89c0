#pragma once

#include <QAbstractItemModel>

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pelmora {

namespace KeyedRows {

// Calls remove(first, last) for each run of rows not kept, the last run first, so that every run is
// still where `keep` says when its turn comes.
template <class Remove>
void removeRuns(const std::vector<char>& keep, Remove&& remove) {
    for (int last = static_cast<int>(keep.size()) - 1; last >= 0;) {
        if (keep[static_cast<std::size_t>(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !keep[static_cast<std::size_t>(first - 1)])
            --first;
        remove(first, last);
        last = first - 1;
    }
}

} // namespace KeyedRows

// A flat item model of rows keyed by `key` (a member of Row): a new list is applied as removed,
// inserted, moved and changed rows, never as a reset, so that a view keeps its selection, current row
// and scroll position. A key listed twice takes the first row with it; the second is a row of its own.
template <class Base, class Row, auto key>
class KeyedRowsModel : public Base {
public:
    using Base::Base;

    const std::deque<Row>& rows() const { return m_rows; }

protected:
    void applyRows(std::vector<Row> wanted);
    // Puts rows above the first, in their order, and takes `count` rows off the end: for a list that
    // grows at its top, without comparing the rows it already has.
    void addTop(std::vector<Row> rows);
    void removeLast(std::size_t count);

private:
    using Key = std::remove_cvref_t<std::invoke_result_t<decltype(key), const Row&>>;
    static const Key& keyOf(const Row& row) { return std::invoke(key, row); }

    void take(std::size_t at, Row& wanted);

    // A deque, so that rows put on top or taken off the end cost what they are, not what the rest is.
    std::deque<Row> m_rows;
};

template <class Base, class Row, auto key>
void KeyedRowsModel<Base, Row, key>::applyRows(std::vector<Row> wanted) {
    std::unordered_set<Key> wantedKeys;
    for (const auto& row : wanted)
        wantedKeys.insert(keyOf(row));
    // Keys of the rows that stay and have not found their place yet.
    std::unordered_set<Key> waiting;
    std::vector<char> keep(m_rows.size(), 0);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        keep[i] = wantedKeys.contains(keyOf(m_rows[i])) && waiting.insert(keyOf(m_rows[i])).second;
    KeyedRows::removeRuns(keep, [&](int first, int last) {
        this->beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        this->endRemoveRows();
    });

    // Row by row from the top: the row already there, one from further down, or a new one.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        int at = static_cast<int>(i);
        const Key& wantedKey = keyOf(wanted[i]);
        if (i < m_rows.size() && keyOf(m_rows[i]) == wantedKey) {
            waiting.erase(wantedKey);
            take(i, wanted[i]);
        } else if (waiting.erase(wantedKey) > 0) {
            auto from = std::find_if(m_rows.begin() + at + 1, m_rows.end(),
                                     [&](const Row& row) { return keyOf(row) == wantedKey; });
            int fromRow = static_cast<int>(from - m_rows.begin());
            this->beginMoveRows({}, fromRow, fromRow, {}, at);
            std::rotate(m_rows.begin() + at, from, from + 1);
            this->endMoveRows();
            take(i, wanted[i]);
        } else {
            this->beginInsertRows({}, at, at);
            m_rows.insert(m_rows.begin() + at, std::move(wanted[i]));
            this->endInsertRows();
        }
    }
}

template <class Base, class Row, auto key>
void KeyedRowsModel<Base, Row, key>::addTop(std::vector<Row> rows) {
    if (rows.empty())
        return;
    this->beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    this->endInsertRows();
}

template <class Base, class Row, auto key>
void KeyedRowsModel<Base, Row, key>::removeLast(std::size_t count) {
    count = std::min(count, m_rows.size());
    if (count == 0)
        return;
    int last = static_cast<int>(m_rows.size()) - 1;
    this->beginRemoveRows({}, last - static_cast<int>(count) + 1, last);
    m_rows.erase(m_rows.end() - static_cast<std::ptrdiff_t>(count), m_rows.end());
    this->endRemoveRows();
}

template <class Base, class Row, auto key>
void KeyedRowsModel<Base, Row, key>::take(std::size_t at, Row& wanted) {
    if (m_rows[at] == wanted)
        return;
    m_rows[at] = std::move(wanted);
    const QAbstractItemModel& model = *this;
    int row = static_cast<int>(at);
    emit this->dataChanged(model.index(row, 0), model.index(row, model.columnCount() - 1));
}

} // namespace pelmora
