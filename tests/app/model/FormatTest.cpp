#include "app/model/Format.h"
#include "support/Locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmora {
namespace {

using testing::english;
using testing::german;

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
    EXPECT_EQ(Format::bytes(1'048'576'000, Locale{"de_DE"}), "0,98\u00a0GB");
}

TEST(Format, DurationsAtTheirBoundaries) {
    const Date now{800'000'000};
    struct Case {
        double seconds;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {-3600, "<1m", "<1m"},
        {0, "<1m", "<1m"},
        {59.9, "<1m", "<1m"},
        {60, "1m", "1 Min."},
        {119.9, "1m", "1 Min."},
        {2700, "45m", "45 Min."},
        {3599, "59m", "59 Min."},
        {3600, "1h", "1 Std."},
        {3660, "1h 1m", "1 Std., 1 Min."},
        {86399.9, "23h 59m", "23 Std., 59 Min."},
        {86400, "1d", "1 T"},
        {86400 + 3599, "1d", "1 T"},
        {86400 + 2 * 3600 + 59 * 60, "1d 2h", "1 T, 2 Std."},
        {2 * 86400 + 3 * 3600 + 59 * 60, "2d 3h", "2 T, 3 Std."},
        {std::nan(""), "<1m", "<1m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::duration(now - c.seconds, now, english), c.english) << c.seconds;
        EXPECT_EQ(Format::duration(now - c.seconds, now, german), c.german) << c.seconds;
    }
}

// Telling whether two spans read alike takes no text, and agrees with the texts at every boundary.
TEST(Format, SpansReadAlikeExactlyWhenTheirDurationsDo) {
    const Date now{800'000'000};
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
    EXPECT_EQ(Format::duration(Date::distantPast(), Date{800'000'000}, english), "739,746d 6h");
    EXPECT_EQ(Format::duration(Date{0}, Date{std::numeric_limits<double>::infinity()}, english),
              "104,249,991,374d 7h");
}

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
    EXPECT_EQ(Format::minutesInFull(90, german), "1 Stunde und 30 Minuten");
}

TEST(Format, NumbersInTheLocale) {
    struct Case {
        double value;
        const char* english;
        const char* german;
    };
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
    const Case numbers[] = {{2.5, "2.5", "2,5"}, {1, "1", "1"}, {1234.56, "1,234.6", "1.234,6"}};
    for (const auto& c : numbers) {
        EXPECT_EQ(Format::number(c.value, english), c.english) << c.value;
        EXPECT_EQ(Format::number(c.value, german), c.german) << c.value;
    }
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
        {Format::DateForm::weekdayTime, "Sunday 4:04\u202fPM", "Sonntag, 16:04"},
        {Format::DateForm::dayMonth, "Jan 5", "5. Jan."},
        {Format::DateForm::weekdayDayMonth, "Sunday, Jan 5", "Sonntag, 5. Jan."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::date(winter, c.form, english, "Europe/Berlin"), c.english);
        EXPECT_EQ(Format::date(winter, c.form, german, "Europe/Berlin"), c.german);
    }

    // Summer time, and a zone where the same moment falls on another day.
    const Date summer = Date::fromUnix(1751842800); // 6 July 2025, 23:00 UTC
    EXPECT_EQ(Format::date(summer, Format::DateForm::dateTime, german, "Europe/Berlin"), "07.07.2025, 01:00");
    EXPECT_EQ(Format::date(summer, Format::DateForm::dateTime, german, "America/New_York"),
              "06.07.2025, 19:00");
    EXPECT_EQ(Format::date(Date{std::nan("")}, Format::DateForm::time, english, "UTC"), "");
}

TEST(Format, RelativeDatesByTheLargestUnitThatDiffers) {
    // Wednesday 12 March 2025, 12:00 in Berlin.
    const Date now = Date::fromUnix(1741777200);
    constexpr double hour = 3600;
    constexpr double day = 86400;
    struct Case {
        double offset;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {0, "now", "jetzt"},
        {-0.4, "now", "jetzt"},
        {-30, "30 seconds ago", "vor 30 Sekunden"},
        {-60, "1 minute ago", "vor 1 Minute"},
        {-18 * hour, "18 hours ago", "vor 18 Stunden"},
        {-(day - 60), "23 hours ago", "vor 23 Stunden"},
        {-30 * hour, "yesterday", "gestern"},
        {-2 * day, "2 days ago", "vorgestern"},
        {-10 * day, "last week", "letzte Woche"},
        {-20 * day, "2 weeks ago", "vor 2 Wochen"},
        {-40 * day, "last month", "letzten Monat"},
        {-400 * day, "last year", "letztes Jahr"},
        {2 * hour, "in 2 hours", "in 2 Stunden"},
        {day, "tomorrow", "morgen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::relative(now + c.offset, now, english, "Europe/Berlin"), c.english) << c.offset;
        EXPECT_EQ(Format::relative(now + c.offset, now, german, "Europe/Berlin"), c.german) << c.offset;
    }
    EXPECT_EQ(Format::relative(Date{std::nan("")}, now, english, "UTC"), "");
}

} // namespace
} // namespace pelmora
