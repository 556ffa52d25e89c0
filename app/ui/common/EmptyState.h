#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pelmora {

// What a page shows in place of its list while there is nothing to list: a symbol, a title and a
// sentence in the secondary style, centred.
class EmptyState : public QWidget {
    Q_OBJECT

public:
    explicit EmptyState(QWidget* parent = nullptr);

    // The symbol is a freedesktop icon name, the theme's symbolic icon or our own drawing of it, in the
    // text's colour.
    void setContent(const QString& symbol, const QString& title, const QString& description);
    // A button under the sentence, for a page whose first step is plain ("Add Rule…").
    QPushButton* addButton(const QString& text);
    QString title() const;
    QString description() const;
    QPixmap symbol() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitColumn();
    // Draws the symbol in the palette's colours of now.
    void drawSymbol();

    QString m_symbolName;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    QVBoxLayout* m_column;
};

} // namespace pelmora
