#pragma once

#include "app/ui/charts/ChartView.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/EmptyState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <string>
#include <vector>

namespace pelmora::testing {

// What a user of the window would see cut off, as one line each: a label whose text does not fit it,
// a button too narrow for its title, a table column out of view and out of its scroll bar's reach or too
// narrow for its title to stand clear of the next, a widget that reaches beyond its parent, a page that
// scrolls sideways, an empty state scrolled partly out of view, or a toolbar with items behind its overflow
// button. Texts that may be shortened (names, paths)
// may be, except where they hold one of `figures`: a cell or a label holding one shows whole. Only widgets
// shown on the window count.
class LayoutCheck {
public:
    static std::vector<std::string> faults(QWidget* window, const QStringList& figures = {}) {
        LayoutCheck check;
        check.m_figures = figures;
        check.walk(window);
        return check.m_faults;
    }

private:
    static std::string name(const QWidget* widget) {
        std::string out = widget->metaObject()->className();
        if (!widget->objectName().isEmpty())
            out += "#" + widget->objectName().toStdString();
        if (auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            out += " \"" + label->text().left(60).toStdString() + "\"";
        if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
            out += " \"" + button->text().toStdString() + "\"";
        return out;
    }

    static std::string size(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

    void fault(const QWidget* widget, const std::string& what) {
        m_faults.push_back(name(widget) + ": " + what);
    }

    // Widgets drawn by Qt's own compound controls place their parts as they please.
    static bool opaque(const QWidget* widget) {
        return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
               qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTabBar*>(widget) ||
               qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QScrollBar*>(widget) ||
               qobject_cast<const QAbstractItemView*>(widget);
    }

    void walk(QWidget* widget) {
        if (!widget->isVisible())
            return;
        if (!widget->isWindow())
            checkPlace(widget);
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(label);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButton(button);
        if (auto* tree = qobject_cast<QTreeView*>(widget))
            checkColumns(tree, tree->header());
        if (auto* table = qobject_cast<QTableView*>(widget))
            checkColumns(table, table->horizontalHeader());
        if (auto* list = qobject_cast<QListView*>(widget))
            checkRows(list);
        if (auto* scroll = qobject_cast<QScrollArea*>(widget))
            checkScroll(scroll);
        if (auto* empty = qobject_cast<EmptyState*>(widget))
            checkInView(empty);
        if (auto* chart = qobject_cast<charts::ChartView*>(widget))
            checkAxis(chart);
        if (auto* toolbar = qobject_cast<QToolBar*>(widget))
            checkToolBar(toolbar);
        if (opaque(widget))
            return;
        for (QObject* child : widget->children())
            if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow())
                walk(inner);
    }

    void checkPlace(QWidget* widget) {
        QWidget* parent = widget->parentWidget();
        // What a scroll area holds may be taller than the area; sideways it is checked by checkScroll.
        if (qobject_cast<QAbstractScrollArea*>(parent ? parent->parentWidget() : nullptr) &&
            parent == static_cast<QAbstractScrollArea*>(parent->parentWidget())->viewport())
            return;
        if (qobject_cast<QSplitterHandle*>(widget))
            return;
        if (!parent->rect().contains(widget->geometry()))
            fault(widget, "at " + std::to_string(widget->x()) + "," + std::to_string(widget->y()) + " " +
                              size(widget->size()) + " leaves its parent of " + size(parent->size()));
    }

    bool holdsFigure(const QString& text) const {
        for (const QString& figure : m_figures)
            if (text.contains(figure))
                return true;
        return false;
    }

    void checkLabel(QLabel* label) {
        if (auto* elided = qobject_cast<ElidedLabel*>(label)) {
            if (holdsFigure(elided->fullText()) && elided->text().contains(QChar(0x2026)) &&
                !elided->fullText().contains(QChar(0x2026)))
                fault(label, "shows \"" + elided->text().toStdString() + "\" of \"" +
                                 elided->fullText().toStdString() + "\"");
            return;
        }
        if (label->text().isEmpty())
            return;
        QRect room = label->contentsRect();
        if (label->wordWrap()) {
            int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                fault(label, "needs " + std::to_string(needed) + " px of height, has " +
                                 std::to_string(label->height()));
            // A word longer than the line overflows it.
            if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) {
                QFontMetrics metrics(label->font());
                for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+"))))
                    if (metrics.horizontalAdvance(word) > room.width())
                        fault(label, "the word \"" + word.left(40).toStdString() + "\" is wider than " +
                                         std::to_string(room.width()) + " px");
            }
            return;
        }
        QSize needed = label->sizeHint();
        if (needed.width() > label->width() + 1 || needed.height() > label->height() + 1)
            fault(label, "needs " + size(needed) + ", has " + size(label->size()));
    }

    void checkButton(QAbstractButton* button) {
        if (button->text().isEmpty())
            return;
        // A tool button showing only its icon keeps its title for the tooltip and assistive technology.
        if (auto* tool = qobject_cast<QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        QFontMetrics metrics(button->font());
        int needed = metrics.horizontalAdvance(text);
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        if (needed + 8 > button->width())
            fault(button, "title needs " + std::to_string(needed) + " px, the button is " +
                              std::to_string(button->width()) + " wide");
    }

    void checkColumns(QAbstractItemView* view, QHeaderView* header) {
        if (header->isHidden() && view->model() && view->model()->columnCount() <= 1)
            return;
        int room = view->viewport()->width();
        const QStyle& style = *header->style();
        // What the style keeps free on either side of a column's title, and a character's width clear of
        // the next title: titles that touch read as one.
        int titleRoom = 2 * style.pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                        header->fontMetrics().averageCharWidth();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            int left = header->sectionViewportPosition(i);
            int right = left + header->sectionSize(i);
            QString title =
                view->model() ? view->model()->headerData(i, Qt::Horizontal).toString() : QString();
            int titleNeeds = header->fontMetrics().horizontalAdvance(title) + titleRoom;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
                titleNeeds += style.pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
            if ((left < 0 || right > room) && !scrollsTo(view, header, i))
                fault(view, "column \"" + title.toStdString() + "\" spans " + std::to_string(left) + " to " +
                                std::to_string(right) + ", out of the " + std::to_string(room) +
                                " px in view, beyond the reach of a scroll bar");
            else if (!header->isHidden() && !title.isEmpty() && header->sectionSize(i) < titleNeeds)
                fault(view, "column \"" + title.toStdString() + "\" is " +
                                std::to_string(header->sectionSize(i)) +
                                " px, too narrow for its title to stand clear (" +
                                std::to_string(titleNeeds) + ")");
            else
                checkCellsInView(view, header, i);
        }
    }

    // Whether the view's scroll bar brings the column whole into view.
    static bool scrollsTo(QAbstractItemView* view, QHeaderView* header, int column) {
        QScrollBar* bar = view->horizontalScrollBar();
        if (!bar->isVisible() || view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            return false;
        int left = header->sectionPosition(column);
        int right = left + header->sectionSize(column);
        return view->horizontalScrollMode() == QAbstractItemView::ScrollPerPixel && left >= bar->minimum() &&
               right - view->viewport()->width() <= bar->maximum() &&
               header->sectionSize(column) <= view->viewport()->width();
    }

    // A column out of view is scrolled to for its cells to be read, and the view scrolled back.
    void checkCellsInView(QAbstractItemView* view, QHeaderView* header, int column) {
        int left = header->sectionViewportPosition(column);
        if (left >= 0 && left + header->sectionSize(column) <= view->viewport()->width()) {
            checkCells(view, header, column);
            return;
        }
        QScrollBar* bar = view->horizontalScrollBar();
        int was = bar->value();
        bar->setValue(header->sectionPosition(column));
        checkCells(view, header, column);
        bar->setValue(was);
    }

    // Models give an alignment as flags, one flag or a number.
    static Qt::Alignment alignmentOf(const QVariant& value) {
        if (value.metaType() == QMetaType::fromType<Qt::Alignment>())
            return value.value<Qt::Alignment>();
        if (value.metaType() == QMetaType::fromType<Qt::AlignmentFlag>())
            return value.value<Qt::AlignmentFlag>();
        return Qt::Alignment(value.toInt());
    }

    // The cells of the column in view that hold a figure, or stand flush right as figures do, show whole.
    void checkCells(QAbstractItemView* view, QHeaderView* header, int column) {
        if (!view->model())
            return;
        int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        QFontMetricsF metrics(view->font());
        int x = header->sectionViewportPosition(column) + 1;
        for (int y = 0; y < view->viewport()->height();) {
            QModelIndex index = view->indexAt(QPoint(x, y));
            if (!index.isValid())
                break;
            QRect cell = view->visualRect(index);
            QString text = index.data().toString();
            bool flushRight = alignmentOf(index.data(Qt::TextAlignmentRole)) & Qt::AlignRight;
            // Flush right against a text flush left in the next column, a figure needs a character's room
            // to read apart from it.
            int apart = 0;
            if (flushRight && column + 1 < header->count() && !header->isSectionHidden(column + 1) &&
                !(alignmentOf(index.siblingAtColumn(column + 1).data(Qt::TextAlignmentRole)) &
                  Qt::AlignRight) &&
                !index.siblingAtColumn(column + 1).data().toString().isEmpty())
                apart = metrics.averageCharWidth();
            if ((flushRight || holdsFigure(text)) &&
                metrics.horizontalAdvance(text) + margins + apart > cell.width())
                fault(view, "cell \"" + text.toStdString() + "\" is cut to " + std::to_string(cell.width()) +
                                " px" + (apart ? " or touches the next column" : ""));
            y = std::max(y + 1, cell.bottom() + 1);
        }
    }

    // A list's rows are as wide as the list, beside its scroll bar: what a row draws at its trailing edge
    // stays in view, and the list never scrolls sideways.
    void checkRows(QListView* list) {
        if (!list->model() || list->viewMode() != QListView::ListMode)
            return;
        int room = list->viewport()->width();
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            QRect shown = list->visualRect(list->model()->index(row, 0, list->rootIndex()));
            if (shown.isValid() && shown.right() >= room) {
                fault(list, "row " + std::to_string(row) + " reaches " + std::to_string(shown.right() + 1) +
                                ", beyond the " + std::to_string(room) + " px in view");
                return;
            }
        }
        if (list->horizontalScrollBar()->maximum() > 0)
            fault(list,
                  "scrolls sideways by " + std::to_string(list->horizontalScrollBar()->maximum()) + " px");
    }

    // A chart's value labels stand whole in the room beside its plot.
    void checkAxis(charts::ChartView* chart) {
        QFontMetricsF metrics(chart->font());
        double room = chart->width() - chart->plotRect().right() - charts::labelGap;
        for (const auto& label : chart->chart().yLabels)
            if (metrics.horizontalAdvance(label.text) > room + 0.5)
                fault(chart, "the axis label \"" + label.text.toStdString() + "\" needs " +
                                 std::to_string(metrics.horizontalAdvance(label.text)) + " px, has " +
                                 std::to_string(room));
    }

    // A toolbar's items stand in it, none behind its overflow button.
    void checkToolBar(QToolBar* toolbar) {
        for (auto* button : toolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (button->objectName() == QStringLiteral("qt_toolbar_ext_button") && button->isVisible())
                fault(toolbar, "puts some of its items behind its overflow button at " +
                                   std::to_string(toolbar->width()) + " px");
    }

    void checkScroll(QScrollArea* scroll) {
        QWidget* content = scroll->widget();
        if (!content || !content->isVisible())
            return;
        if (content->width() <= scroll->viewport()->width())
            return;
        // Named with what widens it most: the widget that asks for the most room.
        std::string widest;
        int most = 0;
        for (QWidget* inner : content->findChildren<QWidget*>()) {
            int least = std::max(inner->minimumWidth(), inner->minimumSizeHint().width());
            if (inner->isVisible() && inner->findChildren<QWidget*>().isEmpty() && least > most) {
                most = least;
                widest = ", widened by " + name(inner) + ", which needs " + std::to_string(least);
            }
        }
        fault(scroll, "its content is " + std::to_string(content->width()) + " wide in " +
                          std::to_string(scroll->viewport()->width()) + " px: it scrolls sideways" + widest);
    }

    // An empty state is there to be read at a glance: nothing of it may need scrolling to.
    void checkInView(EmptyState* state) {
        for (QLabel* label : state->findChildren<QLabel*>())
            if (label->isVisible() && label->visibleRegion() != QRegion(label->rect()))
                fault(label, "is cut to " + size(label->visibleRegion().boundingRect().size()) + " of " +
                                 size(label->size()) + " by the view it is in");
    }

    std::vector<std::string> m_faults;
    QStringList m_figures;
};

} // namespace pelmora::testing
