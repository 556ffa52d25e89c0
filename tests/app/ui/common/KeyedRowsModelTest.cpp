#include "app/ui/activity/ActivityRows.h"
#include "app/ui/activity/ActivityTableModel.h"
#include "app/ui/rules/RuleListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <map>
#include <sstream>

namespace pelmora {
namespace {

// Rows are written as their shown text, "a" or "a2": the letter is the key, the digit a later version.
std::vector<std::string> rowTokens(const std::string& spec) {
    std::istringstream in(spec);
    std::vector<std::string> out;
    for (std::string token; in >> token;)
        out.push_back(token);
    return out;
}

Uuid rowKey(const std::string& token) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = static_cast<std::uint8_t>(token.at(0));
    return Uuid(bytes);
}

struct ActivityRowsUnderTest {
    using Model = ActivityTableModel;
    static constexpr int shownColumn = static_cast<int>(ActivityRows::Column::subject);
    static void apply(Model& model, const std::string& spec) {
        std::vector<ActivityEntry> entries;
        for (const auto& token : rowTokens(spec)) {
            ActivityEntry entry;
            entry.id = rowKey(token);
            entry.subject = token;
            entries.push_back(entry);
        }
        model.setEntries(std::move(entries));
    }
};

struct RuleRowsUnderTest {
    using Model = RuleListModel;
    static constexpr int shownColumn = 0;
    static void apply(Model& model, const std::string& spec) {
        std::vector<std::pair<Uuid, RuleRow>> rows;
        for (const auto& token : rowTokens(spec)) {
            RuleRow row;
            row.name = token;
            rows.emplace_back(rowKey(token), row);
        }
        model.setRows(std::move(rows));
    }
};

template <class UnderTest>
class KeyedRows : public ::testing::Test {
protected:
    typename UnderTest::Model model;
    // Checks the model's own consistency after every signal.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};

    std::string shown(const QModelIndex& index) const {
        return index.sibling(index.row(), UnderTest::shownColumn).data().toString().toStdString();
    }
    std::string shown() const {
        std::string out;
        for (int row = 0; row < model.rowCount(); ++row)
            out += (out.empty() ? "" : " ") + shown(model.index(row, 0));
        return out;
    }
};

using Models = ::testing::Types<ActivityRowsUnderTest, RuleRowsUnderTest>;
TYPED_TEST_SUITE(KeyedRows, Models);

TYPED_TEST(KeyedRows, ApplyEachChangeInPlaceNeverAsAReset) {
    struct Case {
        std::string before;
        std::string after;
        int changed;
    };
    const std::vector<Case> cases{
        {"", "a b c", 0},
        {"a b c", "", 0},
        {"a b c d e", "a c e", 0},
        {"a b c", "x a y b c z", 0},
        {"a b c", "a b2 c", 1},
        {"a b c d e", "e d c b a", 0},
        {"a b c d", "d x b2 a", 1},
        {"a b c", "c2 a2 b", 2},
        // A key listed twice takes its row once; the second is new.
        {"a b", "b a a2", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.before + " -> " + test.after);
        TypeParam::apply(this->model, test.before);
        ASSERT_EQ(this->shown(), test.before);
        std::map<char, QPersistentModelIndex> held;
        for (int row = 0; row < this->model.rowCount(); ++row)
            held[this->shown(this->model.index(row, 0)).at(0)] = this->model.index(row, 0);
        QSignalSpy resets(&this->model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&this->model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(&this->model, &QAbstractItemModel::dataChanged);

        TypeParam::apply(this->model, test.after);
        EXPECT_EQ(this->shown(), test.after);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(layouts.count(), 0);
        EXPECT_EQ(changed.count(), test.changed);
        // A row that stays keeps its index through every move; one that goes takes its index along.
        for (const auto& [key, index] : held) {
            bool stays = test.after.find(key) != std::string::npos;
            ASSERT_EQ(index.isValid(), stays) << key;
            if (stays) {
                EXPECT_EQ(this->shown(index).at(0), key);
            }
        }
        TypeParam::apply(this->model, "");
    }
}

} // namespace
} // namespace pelmora
