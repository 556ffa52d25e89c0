#pragma once

#include "app/model/processes/Line.h"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace pelmora {

class FactList;
class ProcessLines;

// Two or more selected lines: what their processes add up to, the memory of the first lines listed (the
// rest counted), and one button that asks to force quit them all.
class SelectionInspector : public QWidget {
    Q_OBJECT

public:
    explicit SelectionInspector(const ProcessLines& lines, QWidget* parent = nullptr);

    // At most this many lines are listed by name.
    static constexpr std::size_t listed = 10;

    // The lines in the order they are listed, the largest first as the table gives them, pointing into
    // `source`, which is kept while they are shown; the totals are read from the latest sample. No lines
    // lets go of everything the last ones held.
    void setLines(std::shared_ptr<const std::vector<Line>> source, std::vector<const Line*> lines);
    std::size_t count() const { return m_lines.size(); }
    // Copies of the lines, for acting on them.
    std::vector<Line> lines() const;

    QLabel* header() const { return m_header; }
    FactList* totals() const { return m_totals; }
    FactList* members() const { return m_members; }
    // "and 5 more" under the members when some are not listed.
    QLabel* more() const { return m_more; }
    QPushButton* forceQuitButton() const { return m_forceQuit; }

signals:
    void forceQuitRequested();

private:
    const ProcessLines& m_processLines;
    std::shared_ptr<const std::vector<Line>> m_source;
    std::vector<const Line*> m_lines;
    QLabel* m_header;
    FactList* m_totals;
    FactList* m_members;
    QLabel* m_more;
    QPushButton* m_forceQuit;
};

} // namespace pelmora
