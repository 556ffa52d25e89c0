/*
 * Checks the Format functions that turn byte counts, time spans, minute counts, numbers,
 * percentages and dates into display text for a Locale. Each test runs a table of cases against
 * exact strings, streaming the input into any failure message. The english and german locales come
 * from the test support, and other locales are built inline. Dates take an explicit zone name, so
 * the results do not depend on the machine's own zone.
 */
#include "app/model/text/Format.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::english;
using testing::german;

// The switch to GB comes at 1,000 MB, below one GiB: 1,048,575,999 bytes rounds to 1,000 MB, while
// 1,048,576,000 bytes (1,000 MiB) already reads as 1000/1024 = 0.9766 GB, shown as 0.98. Trailing
// zeros are dropped, so 1,073,741,823 bytes reads 1 GB and 1.5 × 2^30 reads 1.5 GB.
TEST(Format, BytesInGigabytesJustBelowOneGiB) {
    struct Case {
        std::uint64_t count;
        const char* english;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {999, "999 bytes"},
        {512 * 1024 * 1024ULL, "512 MB"},
        {1'048'575'999, "1,000 MB"},
        {1'048'576'000, "0.98 GB"},
        {1'063'004'405, "0.99 GB"},
        {1'073'741'823, "1 GB"},
        {1'073'741'824, "1 GB"},
        {1'610'612'736, "1.5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::bytes(c.count, english), c.english) << c.count;
    // The German locale changes only the decimal mark.
    EXPECT_EQ(Format::bytes(1'048'576'000, Locale{"de_DE"}), "0,98 GB");
}

// Negative spans and NaN read <1m, and parts are cut rather than rounded, so 119.9 s is 1m and
// 86,399.9 s is 23h 59m. Below a day minutes follow hours; from a day on only hours follow days,
// and a zero part is left out, as 86,400 + 3,599 s reading 1d shows.
TEST(Format, DurationsAtTheirBoundaries) {
    const Date now{800'000'000};
    struct Case {
        double seconds;
        const char* english;
    };
    const Case cases[] = {
        {-3600, "<1m"},
        {0, "<1m"},
        {59.9, "<1m"},
        {60, "1m"},
        {119.9, "1m"},
        {2700, "45m"},
        {3599, "59m"},
        {3600, "1h"},
        {3660, "1h 1m"},
        {86399.9, "23h 59m"},
        {86400, "1d"},
        {86400 + 3599, "1d"},
        {86400 + 2 * 3600 + 59 * 60, "1d 2h"},
        {2 * 86400 + 3 * 3600 + 59 * 60, "2d 3h"},
        {std::nan(""), "<1m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::duration(now - c.seconds, now, english), c.english) << c.seconds;
}

// Telling whether two spans read alike takes no text, and agrees with the texts at every boundary.
TEST(Format, SpansReadAlikeExactlyWhenTheirDurationsDo) {
    // The second span of each pair ends five seconds earlier, so sameDuration must compare
    // lengths, not end points.
    const Date now{800'000'000};
    // Each boundary of duration appears on both of its sides, along with NaN and a span far beyond
    // any real date.
    const double spans[] = {-3600, 0,    59.9,    60,    61,           119.9,        120,          3599,
                            3600,  3660, 86399.9, 86400, 86400 + 3599, 86400 + 3600, std::nan(""), 1e300};
    for (double a : spans)
        for (double b : spans)
            EXPECT_EQ(Format::sameDuration(now - a, now, now - b - 5, now - 5),
                      Format::duration(now - a, now, english) ==
                          Format::duration(now - b - 5, now - 5, english))
                << a << " and " << b;
}

TEST(Format, DurationsBeyondAnyRealSpanStillReadAsDays) {
    // The day count keeps its thousands grouping however large it grows, and an infinite end still
    // gives a count of days rather than empty text.
    EXPECT_EQ(Format::duration(Date::distantPast(), Date{800'000'000}, english), "739,746d 6h");
    EXPECT_EQ(Format::duration(Date{0}, Date{std::numeric_limits<double>::infinity()}, english),
              "104,249,991,374d 7h");
}

// Two parts are joined by and, three by commas with a serial comma; a zero part is left out, as
// 1,441 minutes reading 1 day and 1 minute shows. Zero and negative counts read 0 minutes, and the
// int64 maximum splits into days, hours and minutes without overflowing.
TEST(Format, MinutesInFullWords) {
    struct Case {
        std::int64_t minutes;
        const char* english;
    };
    const Case cases[] = {
        {1, "1 minute"},
        {30, "30 minutes"},
        {90, "1 hour and 30 minutes"},
        {120, "2 hours"},
        {1440, "1 day"},
        {1441, "1 day and 1 minute"},
        {1501, "1 day, 1 hour, and 1 minute"},
        {0, "0 minutes"},
        {-5, "0 minutes"},
        {std::numeric_limits<std::int64_t>::max(), "6,405,119,470,038,038 days, 18 hours, and 7 minutes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::minutesInFull(c.minutes, english), c.english) << c.minutes;
}

TEST(Format, NumbersInTheLocale) {
    struct Case {
        double value;
        const char* english;
        const char* german;
    };
    // decimal always shows one fraction digit and rounds halves up: 0.25 gives 0.3, and 999.96
    // carries into a new group as 1,000.0.
    const Case decimals[] = {
        {1234.56, "1,234.6", "1.234,6"},
        {1, "1.0", "1,0"},
        {2.349, "2.3", "2,3"},
        {0.05, "0.1", "0,1"},
        {0.25, "0.3", "0,3"},
        {0, "0.0", "0,0"},
        {253.26, "253.3", "253,3"},
        {999.96, "1,000.0", "1.000,0"},
    };
    for (const auto& c : decimals) {
        EXPECT_EQ(Format::decimal(c.value, english), c.english) << c.value;
        EXPECT_EQ(Format::decimal(c.value, german), c.german) << c.value;
    }
    // number drops the fraction of a whole value, so 1 reads 1, and otherwise keeps one digit like
    // decimal.
    const Case numbers[] = {{2.5, "2.5", "2,5"}, {1, "1", "1"}, {1234.56, "1,234.6", "1.234,6"}};
    for (const auto& c : numbers) {
        EXPECT_EQ(Format::number(c.value, english), c.english) << c.value;
        EXPECT_EQ(Format::number(c.value, german), c.german) << c.value;
    }
    // percent takes a fraction, multiplies it by 100 and rounds to a whole number, so 0.996 reads
    // 100%; German puts a no-break space before the sign.
    const Case percents[] = {
        {0.42, "42%", "42\u00a0%"}, {1, "100%", "100\u00a0%"},   {0.996, "100%", "100\u00a0%"},
        {0, "0%", "0\u00a0%"},      {0.123, "12%", "12\u00a0%"},
    };
    for (const auto& c : percents) {
        EXPECT_EQ(Format::percent(c.value, english), c.english) << c.value;
        EXPECT_EQ(Format::percent(c.value, german), c.german) << c.value;
    }
}

TEST(Format, DatesInTheLocaleAndZone) {
    // Sunday 5 January 2025, 15:04 UTC: 16:04 in Berlin.
    const Date winter = Date::fromUnix(1736089440);
    struct Case {
        Format::DateForm form;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {Format::DateForm::dateTime, "Jan 5, 2025, 4:04\u202fPM", "05.01.2025, 16:04"},
        {Format::DateForm::time, "4:04\u202fPM", "16:04"},
        {Format::DateForm::weekdayTime, "Sunday 4:04\u202fPM", "Sunday, 16:04"},
        {Format::DateForm::dayMonth, "Jan 5", "5. Jan"},
        {Format::DateForm::dayMonthYear, "Jan 5, 2025", "5. Jan 2025"},
        {Format::DateForm::weekdayDayMonth, "Sunday, Jan 5", "Sunday, 5. Jan"},
    };
    for (const auto& c : cases) {
        // English keeps the 12-hour clock with a narrow no-break space before PM, German the
        // 24-hour clock, and both name the weekday in English.
        EXPECT_EQ(Format::date(winter, c.form, english, "Europe/Berlin"), c.english);
        EXPECT_EQ(Format::date(winter, c.form, german, "Europe/Berlin"), c.german);
    }

    // Summer time, and a zone where the same moment falls on another day.
    const Date summer = Date::fromUnix(1751842800); // 6 July 2025, 23:00 UTC
    // In summer Berlin is two hours ahead of UTC, so 23:00 UTC is already 7 July there, while New
    // York is still on the 6th.
    EXPECT_EQ(Format::date(summer, Format::DateForm::dateTime, german, "Europe/Berlin"), "07.07.2025, 01:00");
    EXPECT_EQ(Format::date(summer, Format::DateForm::dateTime, german, "America/New_York"),
              "06.07.2025, 19:00");
    // A NaN date gives empty text.
    EXPECT_EQ(Format::date(Date{std::nan("")}, Format::DateForm::time, english, "UTC"), "");
}

// Under a second the offset reads as now and under a minute in seconds; spans short of a day read
// in hours even when they cross midnight, as one day less a minute reading 23 hours ago shows.
// Longer spans switch to calendar words such as yesterday, last week and last month, and future
// offsets read with in or as tomorrow.
TEST(Format, RelativeDatesByTheLargestUnitThatDiffers) {
    // Wednesday 12 March 2025, 12:00 in Berlin.
    const Date now = Date::fromUnix(1741777200);
    constexpr double hour = 3600;
    constexpr double day = 86400;
    struct Case {
        double offset;
        const char* english;
    };
    const Case cases[] = {
        {0, "now"},
        {-0.4, "now"},
        {-30, "30 seconds ago"},
        {-60, "1 minute ago"},
        {-18 * hour, "18 hours ago"},
        {-(day - 60), "23 hours ago"},
        {-30 * hour, "yesterday"},
        {-2 * day, "2 days ago"},
        {-10 * day, "last week"},
        {-20 * day, "2 weeks ago"},
        {-40 * day, "last month"},
        {-400 * day, "last year"},
        {2 * hour, "in 2 hours"},
        {day, "tomorrow"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::relative(now + c.offset, now, english, "Europe/Berlin"), c.english) << c.offset;
    EXPECT_EQ(Format::relative(Date{std::nan("")}, now, english, "UTC"), "");
}

// Pelmora's texts are English, so every formatter words its text in English whatever the locale, and
// only the figures follow it: decimal mark, grouping, date order and clock. Arabic's own digits go with
// Arabic words: beside English ones the figures keep Latin digits, in Egypt's order and 12-hour clock.
// The marks that hold ar_EG's percent sign in place in right-to-left text stay, unseen in a left-to-right
// line.
TEST(Format, EnglishWordsWithTheFiguresOfEachLocale) {
    // Sunday 5 January 2025, 16:04 in Berlin.
    const Date winter = Date::fromUnix(1736089440);
    constexpr double hour = 3600;
    constexpr double day = 86400;
    // The three lambdas fix the moment and the zone, so each row varies only in the locale.
    auto dated = [&](Format::DateForm form, const Locale& l) {
        return Format::date(winter, form, l, "Europe/Berlin");
    };
    auto ago = [&](double seconds, const Locale& l) {
        return Format::relative(winter - seconds, winter, l, "Europe/Berlin");
    };
    auto span = [&](double seconds, const Locale& l) {
        return Format::duration(winter - seconds, winter, l);
    };
    // The order of these locales is the order of every row's expected texts.
    const std::array<Locale, 5> locales{Locale{"en_US"}, Locale{"en_GB"}, Locale{"de_DE"}, Locale{"fr_FR"},
                                        Locale{"ar_EG"}};
    struct Row {
        std::function<std::string(const Locale&)> text;
        std::array<const char*, 5> texts;
    };
    using enum Format::DateForm;
    // Among the figures: en_GB drops the serial comma and uses a 24-hour clock, fr_FR groups
    // thousands with a narrow no-break space, and ar_EG writes PM after a plain space where en_US
    // uses a narrow no-break one.
    const Row rows[] = {
        {[&](const Locale& l) { return Format::bytes(0, l); },
         {"Zero KB", "Zero KB", "Zero KB", "Zero KB", "Zero KB"}},
        {[&](const Locale& l) { return Format::bytes(1'048'576'000, l); },
         {"0.98 GB", "0.98 GB", "0,98 GB", "0,98 GB", "0.98 GB"}},
        {[&](const Locale& l) { return Format::bytes(1'610'612'736, l); },
         {"1.5 GB", "1.5 GB", "1,5 GB", "1,5 GB", "1.5 GB"}},
        {[&](const Locale& l) { return span(59, l); }, {"<1m", "<1m", "<1m", "<1m", "<1m"}},
        {[&](const Locale& l) { return span(3660, l); }, {"1h 1m", "1h 1m", "1h 1m", "1h 1m", "1h 1m"}},
        {[&](const Locale& l) { return span(day + 2 * hour + 59 * 60, l); },
         {"1d 2h", "1d 2h", "1d 2h", "1d 2h", "1d 2h"}},
        {[&](const Locale& l) { return span(1234 * day, l); },
         {"1,234d", "1,234d", "1.234d", "1\u202f234d", "1,234d"}},
        {[&](const Locale& l) { return Format::minutesInFull(90, l); },
         {"1 hour and 30 minutes", "1 hour and 30 minutes", "1 hour and 30 minutes", "1 hour and 30 minutes",
          "1 hour and 30 minutes"}},
        {[&](const Locale& l) { return Format::minutesInFull(1501, l); },
         {"1 day, 1 hour, and 1 minute", "1 day, 1 hour and 1 minute", "1 day, 1 hour, and 1 minute",
          "1 day, 1 hour, and 1 minute", "1 day, 1 hour, and 1 minute"}},
        {[&](const Locale& l) { return Format::decimal(1234.56, l); },
         {"1,234.6", "1,234.6", "1.234,6", "1\u202f234,6", "1,234.6"}},
        {[&](const Locale& l) { return Format::number(2.5, l); }, {"2.5", "2.5", "2,5", "2,5", "2.5"}},
        {[&](const Locale& l) { return Format::percent(0.42, l); },
         {"42%", "42%", "42\u00a0%", "42\u00a0%", "42\u200e%\u200e"}},
        {[&](const Locale& l) { return dated(dateTime, l); },
         {"Jan 5, 2025, 4:04\u202fPM", "5 Jan 2025, 16:04", "05.01.2025, 16:04", "5 Jan 2025, 16:04",
          "05/01/2025, 4:04 PM"}},
        {[&](const Locale& l) { return dated(time, l); },
         {"4:04\u202fPM", "16:04", "16:04", "16:04", "4:04 PM"}},
        {[&](const Locale& l) { return dated(weekdayTime, l); },
         {"Sunday 4:04\u202fPM", "Sunday 16:04", "Sunday, 16:04", "Sunday 16:04", "Sunday 4:04 PM"}},
        {[&](const Locale& l) { return dated(dayMonth, l); }, {"Jan 5", "5 Jan", "5. Jan", "5 Jan", "5 Jan"}},
        {[&](const Locale& l) { return dated(weekdayDayMonth, l); },
         {"Sunday, Jan 5", "Sunday, 5 Jan", "Sunday, 5. Jan", "Sunday 5 Jan", "Sunday, 5 Jan"}},
        {[&](const Locale& l) { return ago(18 * hour, l); },
         {"18 hours ago", "18 hours ago", "18 hours ago", "18 hours ago", "18 hours ago"}},
        {[&](const Locale& l) { return ago(30 * hour, l); },
         {"yesterday", "yesterday", "yesterday", "yesterday", "yesterday"}},
        {[&](const Locale& l) { return ago(-2 * hour, l); },
         {"in 2 hours", "in 2 hours", "in 2 hours", "in 2 hours", "in 2 hours"}},
        {[&](const Locale& l) { return ago(1500 * day, l); },
         {"4 years ago", "4 years ago", "4 years ago", "4 years ago", "4 years ago"}},
    };
    // A failure names the row's index and the locale's identifier.
    for (std::size_t row = 0; row < std::size(rows); ++row)
        for (std::size_t i = 0; i < locales.size(); ++i)
            EXPECT_EQ(rows[row].text(locales[i]), rows[row].texts[i])
                << "row " << row << " in " << locales[i].identifier;
}

// Where the locale's own date puts words between the figures ("5 de jan.", "1月5日", "16 h 04"), the date
// takes the form of the English of the locale's region, with the locale's clock; a form without such
// words keeps the locale's order. A calendar of the locale's own keeps its months, named in English.
TEST(Format, DatesWhoseLocaleWritesWordsOrKeepsAnotherCalendar) {
    const Date winter = Date::fromUnix(1736089440);
    struct Case {
        const char* locale;
        const char* dayMonth;
        const char* dateTime;
    };
    // ja_JP keeps its numeric, year-first order for the date and time, but its day and month take
    // the English form; fa_IR keeps its own calendar's day, month and year.
    const Case cases[] = {
        {"pt_BR", "Jan 5", "Jan 5, 2025, 16:04"},  {"ja_JP", "Jan 5", "2025/01/05 16:04"},
        {"ru_RU", "5 Jan", "Jan 5, 2025, 16:04"},  {"fr_CA", "5 Jan", "Jan 5, 2025, 16:04"},
        {"fa_IR", "16 Dey", "16 Dey 1403, 16:04"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::date(winter, Format::DateForm::dayMonth, Locale{c.locale}, "Europe/Berlin"),
                  c.dayMonth)
            << c.locale;
        EXPECT_EQ(Format::date(winter, Format::DateForm::dateTime, Locale{c.locale}, "Europe/Berlin"),
                  c.dateTime)
            << c.locale;
    }
}

} // namespace
} // namespace pelmora
