#include "app/model/Format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelmora {
namespace {

const Locale english{"en_US"};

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
    };
    const Case cases[] = {
        {-3600, "<1m"},
        {0, "<1m"},
        {59.9, "<1m"},
        {60, "1 min"},
        {119.9, "1 min"},
        {3599, "59 min"},
        {3600, "1 hr"},
        {7500, "2 hr, 5 min"},
        {86399.9, "23 hr, 59 min"},
        {86400, "1 day"},
        {86400 + 3599, "1 day"},
        {2 * 86400 + 3 * 3600 + 59 * 60, "2 days, 3 hr"},
        {std::nan(""), "<1m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::duration(now - c.seconds, now, english), c.english) << c.seconds;
    EXPECT_EQ(Format::duration(now - 7500, now, Locale{"de_DE"}), "2 Std., 5 Min.");
}

TEST(Format, DurationFromTheDistantPastStillReadsAsDays) {
    auto text = Format::duration(Date::distantPast(), Date{800'000'000}, english);
    EXPECT_NE(text.find("days"), std::string::npos) << text;
}

} // namespace
} // namespace pelmora
