#pragma once

#include <QWidget>

class QLabel;

namespace pelmora {

// What a page shows when it has nothing to show: a symbol, a title and one sentence, centred.
class EmptyState : public QWidget {
    Q_OBJECT

public:
    // The symbol by its name in the icon theme; nothing is drawn where the theme has none.
    EmptyState(const QString& symbol, const QString& title, const QString& description,
               QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* description() const { return m_description; }

private:
    QLabel* m_title;
    QLabel* m_description;
};

} // namespace pelmora
