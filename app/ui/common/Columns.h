#pragma once

class QFont;
class QString;
class QStyle;
class QWidget;

// The room a table column needs besides its texts, in the style it is drawn in.
namespace pelmora::Columns {

// What the style keeps free on either side of a cell's text.
int cellMargins(const QStyle& style, const QWidget* view = nullptr);
// The least width for the column's title: the style's margins, the sort arrow on the column sorted by,
// and a character's width clear of the title before it, so that titles flush right never run together.
int titleWidth(const QFont& titles, const QStyle& style, const QString& title, bool sorted = false);

} // namespace pelmora::Columns
