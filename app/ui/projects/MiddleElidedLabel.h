#pragma once

#include <QLabel>
#include <QString>

namespace pelmora {

// One line of plain text that gives up characters in its middle when it is too narrow, so that both
// the start and the end of a branch name or a command stay readable. The whole text is its tooltip.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};

} // namespace pelmora
