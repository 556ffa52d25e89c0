#pragma once

#include "app/model/text/Format.h"
#include "app/model/text/UserLocale.h"

#include <string>
#include <vector>

class QFont;

// The texts a figure of each kind can read that are widest, so that the room it is shown in is sized from
// the font in use and the locale rather than from what it holds now: a column or a value never cuts a
// figure it can hold. Which of a kind's texts is widest depends on the font, so each kind gives all of
// its candidates.
namespace pelmora::WidestFigures {

// Memory as Format::bytes writes it, up to a terabyte ("1,023 KB", "999.9 MB", "999.99 GB"), zero included.
std::vector<std::string> bytes(const Locale& locale = userLocale());
// "<part> of <whole>", both memory.
std::vector<std::string> bytesOfTotal(const Locale& locale = userLocale());
// A whole number of that many digits, each digit the same: in a font whose digits differ in width one of
// them is the widest.
std::vector<std::string> digits(int count);
// A PID goes up to the kernel's pid_max, at most 2^22: seven digits.
inline constexpr int pidDigits = 7;
// A span as Format::duration writes it, up to 999 days.
std::vector<std::string> durations(const Locale& locale = userLocale());
// A date of that form on a two-digit day of every month and weekday, at a two-digit hour before and after
// noon.
std::vector<std::string> dates(Format::DateForm form, const Locale& locale = userLocale());

// The advance of the widest of the texts in that font, rounded up.
int width(const std::vector<std::string>& texts, const QFont& font);

} // namespace pelmora::WidestFigures
