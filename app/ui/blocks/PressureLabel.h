#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace pelmora {

// A title with a small coloured mark before it: only the mark takes the colour, the title keeps the
// font and colour of its surroundings. The memory block's pressure dot, the CPU block's legend squares.
class PressureLabel : public QWidget {
    Q_OBJECT

public:
    enum class Mark { dot, square };

    explicit PressureLabel(Mark mark, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setColor(QColor color);
    QColor color() const { return m_color; }
    // A label without its mark is a plain title.
    void setMarkShown(bool shown);
    bool markShown() const;
    QLabel* title() const { return m_title; }

private:
    class Swatch;
    Swatch* m_swatch;
    QLabel* m_title;
    QColor m_color;
};

} // namespace pelmora
