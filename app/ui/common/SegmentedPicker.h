#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace pelmora {

// A segmented control: buttons side by side of which one is checked, each standing for an id. The
// title names it for assistive technology.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QString& title, QWidget* parent = nullptr);

    void addSegment(int id, const QString& text);
    // Checks the segment without telling anyone.
    void setCurrent(int id);
    int current() const;
    QAbstractButton* segment(int id) const;

signals:
    // The user checked a segment.
    void picked(int id);

private:
    QButtonGroup* m_group;
};

// Draws the buttons directly in the row, in their order, as the segments of one control, and has them read
// as the choices of one group.
void styleSegments(QWidget* row);

} // namespace pelmora
