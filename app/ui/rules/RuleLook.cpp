#include "app/ui/rules/RuleLook.h"

#include "core/platform/linux/DesktopEntry.h"

#include <QFileInfo>
#include <QPalette>
#include <QWidget>

#include <unordered_map>

namespace pelmora::RuleLook {

QColor color(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::primary:
        break;
    case Tone::secondary: {
        QColor dimmed = palette.color(QPalette::WindowText);
        dimmed.setAlphaF(0.6f);
        return dimmed;
    }
    case Tone::orange:
        return QColor(255, 149, 0);
    case Tone::green:
        return QColor(52, 199, 89);
    case Tone::red:
        return QColor(255, 59, 48);
    }
    return palette.color(QPalette::WindowText);
}

void setTone(QWidget* widget, Tone tone) {
    // From the parent's palette, so that a second tone never builds on the first.
    QWidget* parent = widget->parentWidget();
    QPalette palette = widget->palette();
    QColor shade = color(tone, parent ? parent->palette() : palette);
    palette.setColor(QPalette::WindowText, shade);
    palette.setColor(QPalette::ButtonText, shade);
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wrap);
    return label;
}

QFont headline(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(headline(label->font()));
    return label;
}

QIcon appIcon(const std::string& desktopEntryPath) {
    static std::unordered_map<std::string, QIcon> icons;
    if (auto known = icons.find(desktopEntryPath); known != icons.end())
        return known->second;
    auto entry = linux_::loadDesktopEntry(desktopEntryPath);
    QString name = entry ? QString::fromStdString(entry->icon) : QString();
    QIcon icon;
    if (QFileInfo(name).isAbsolute())
        icon = QIcon(name);
    else if (!name.isEmpty())
        icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icons.emplace(desktopEntryPath, icon).first->second;
}

} // namespace pelmora::RuleLook
