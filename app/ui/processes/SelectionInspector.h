#pragma once

#include "app/model/Line.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace pelmora {

class AppModel;
class FactList;

// Two or more selected lines: what their processes add up to, each line's own memory, and one button
// that asks to force quit them all.
class SelectionInspector : public QWidget {
    Q_OBJECT

public:
    explicit SelectionInspector(AppModel& model, QWidget* parent = nullptr);

    // The lines in the order they are listed; the totals are read from the latest sample.
    void setLines(std::vector<Line> lines);
    const std::vector<Line>& lines() const { return m_lines; }

    QLabel* header() const { return m_header; }
    FactList* totals() const { return m_totals; }
    FactList* members() const { return m_members; }
    QPushButton* forceQuitButton() const { return m_forceQuit; }

signals:
    void forceQuitRequested();

private:
    AppModel& m_model;
    std::vector<Line> m_lines;
    QLabel* m_header;
    FactList* m_totals;
    FactList* m_members;
    QPushButton* m_forceQuit;
};

} // namespace pelmora
