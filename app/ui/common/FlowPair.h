#pragma once

#include <QLayout>

namespace pelmora {

// Two widgets on one line while it has room for the first at its least and the second whole, the second
// under the first where it has not, wrapped there if it wraps and is wider than the line: a figure and its
// note stay whole in a narrow block. A hidden second takes no room.
class FlowPair : public QLayout {
public:
    FlowPair(QWidget* parent, QWidget* first, QWidget* second);
    ~FlowPair() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    bool secondShown() const;
    // Whether both fit on one line of that width, margins left out.
    bool beside(int width) const;
    int innerWidth(int width) const;
    // The second's size under the first on a line of that width.
    QSize secondUnder(int width) const;

    QLayoutItem* m_items[2] = {nullptr, nullptr};
};

} // namespace pelmora
