#include "core/text/LocaleFormat.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::english;
using testing::german;
using testing::GiB;
using testing::MiB;

constexpr std::uint64_t KiB = 1024;

TEST(LocaleFormat, BytesInMemoryStyle) {
    struct Case {
        std::uint64_t count;
        const char* english;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {512, "512 bytes"},
        {1023, "1,023 bytes"},
        {KiB, "1 KB"},
        {512 * KiB, "512 KB"},
        {1000 * KiB + 300, "1,000 KB"},
        {MiB - 1, "1 MB"}, // rounds up to 1,024 KB, so it moves to the next unit
        {MiB, "1 MB"},
        {MiB + MiB / 2, "1.5 MB"},
        {1625293, "1.6 MB"},
        {1000 * MiB, "1,000 MB"},
        {GiB + GiB / 2, "1.5 GB"},
        {GiB * 1234 / 1000, "1.23 GB"},
        {2 * GiB * 1024, "2 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "16,384 PB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocaleFormat::bytes(c.count, english), c.english) << c.count;
}

TEST(LocaleFormat, GigabytesWhateverTheCount) {
    struct Case {
        std::uint64_t count;
        const char* english;
    };
    const Case cases[] = {
        {1000 * MiB, "0.98 GB"}, {GiB - 1, "1 GB"},     {GiB + GiB / 2, "1.5 GB"},
        {512 * MiB, "0.5 GB"},   {10 * MiB, "0.01 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocaleFormat::gigabytes(c.count, english), c.english) << c.count;
}

TEST(LocaleFormat, DurationInWholeMinutes) {
    struct Case {
        double seconds;
        const char* english;
    };
    const Case cases[] = {
        {-30, "0 min"},
        {0, "0 min"},
        {29, "0 min"},
        {40, "1 min"},
        {60, "1 min"},
        {3600, "1 hr"},
        {3599.9, "1 hr"},
        {7500, "2 hr, 5 min"},
        {86400, "1 day"},
        {86460, "1 day, 1 min"},
        {3 * 86400 + 2 * 3600 + 300, "3 days, 2 hr, 5 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocaleFormat::duration(c.seconds, english), c.english) << c.seconds;
}

TEST(LocaleFormat, ConjunctionList) {
    EXPECT_EQ(LocaleFormat::list({}, english), "");
    EXPECT_EQ(LocaleFormat::list({"3000"}, english), "3000");
    EXPECT_EQ(LocaleFormat::list({"3000", "5173"}, english), "3000 and 5173");
    EXPECT_EQ(LocaleFormat::list({"3000", "3001", "5173"}, english), "3000, 3001, and 5173");
}

TEST(LocaleFormat, NumberWithAtMostOneFractionDigit) {
    struct Case {
        double value;
        const char* english;
    };
    const Case cases[] = {{1, "1"},     {0.96, "1"}, {2.5, "2.5"},
                          {0.5, "0.5"}, {0.04, "0"}, {1234.56, "1,234.6"}};
    for (const auto& c : cases)
        EXPECT_EQ(LocaleFormat::number(c.value, english), c.english) << c.value;
}

// Pelmora's texts are English, so the words in a formatted text are English in every locale and only its
// figures follow the locale: the decimal mark and the grouping.
TEST(LocaleFormat, EnglishWordsWithTheFiguresOfTheLocale) {
    auto texts = [](const Locale& locale) {
        return std::vector<std::string>{
            LocaleFormat::bytes(0, locale),
            LocaleFormat::bytes(512, locale),
            LocaleFormat::bytes(1023, locale),
            LocaleFormat::bytes(512 * KiB, locale),
            LocaleFormat::bytes(1625293, locale),
            LocaleFormat::bytes(GiB + GiB / 2, locale),
            LocaleFormat::gigabytes(1000 * MiB, locale),
            LocaleFormat::duration(7500, locale),
            LocaleFormat::duration(1234 * 86400.0 + 3600, locale),
            LocaleFormat::list({"5173", "6006"}, locale),
            LocaleFormat::list({"3000", "3001", "5173"}, locale),
            LocaleFormat::number(1234.56, locale),
        };
    };
    struct Case {
        const char* locale;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"en_US",
         {"Zero KB", "512 bytes", "1,023 bytes", "512 KB", "1.6 MB", "1.5 GB", "0.98 GB", "2 hr, 5 min",
          "1,234 days, 1 hr", "5173 and 6006", "3000, 3001, and 5173", "1,234.6"}},
        {"en_GB",
         {"Zero KB", "512 bytes", "1,023 bytes", "512 KB", "1.6 MB", "1.5 GB", "0.98 GB", "2 hrs, 5 mins",
          "1,234 days, 1 hr", "5173 and 6006", "3000, 3001 and 5173", "1,234.6"}},
        {"de_DE",
         {"Zero KB", "512 bytes", "1.023 bytes", "512 KB", "1,6 MB", "1,5 GB", "0,98 GB", "2 hr, 5 min",
          "1.234 days, 1 hr", "5173 and 6006", "3000, 3001, and 5173", "1.234,6"}},
        {"fr_FR",
         {"Zero KB", "512 bytes", "1\u202f023 bytes", "512 KB", "1,6 MB", "1,5 GB", "0,98 GB", "2 hr, 5 min",
          "1\u202f234 days, 1 hr", "5173 and 6006", "3000, 3001, and 5173", "1\u202f234,6"}},
        // Arabic's own digits belong with Arabic words: beside English ones the figures keep Latin digits,
        // with the marks Egypt writes them with.
        {"ar_EG",
         {"Zero KB", "512 bytes", "1,023 bytes", "512 KB", "1.6 MB", "1.5 GB", "0.98 GB", "2 hr, 5 min",
          "1,234 days, 1 hr", "5173 and 6006", "3000, 3001, and 5173", "1,234.6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts(Locale{c.locale}), c.texts) << c.locale;
    // A BCP 47 name names the same locale.
    EXPECT_EQ(texts(Locale{"de-DE"}), texts(german));
}

TEST(LocaleFormat, EveryCallTakesTheLocaleItIsGivenOnEveryThread) {
    // Formatters and texts are kept per locale and thread: a change of locale, back and forth and on
    // several threads at once, still changes the texts.
    auto texts = [](const Locale& locale) {
        return std::vector<std::string>{LocaleFormat::bytes(0, locale),
                                        LocaleFormat::bytes(GiB + GiB / 2, locale),
                                        LocaleFormat::gigabytes(0, locale),
                                        LocaleFormat::duration(7500, locale),
                                        LocaleFormat::list({"a", "b", "c"}, locale),
                                        LocaleFormat::number(1234.56, locale)};
    };
    const std::vector<std::string> inEnglish{"Zero KB",     "1.5 GB",      "Zero GB",
                                             "2 hr, 5 min", "a, b, and c", "1,234.6"};
    const std::vector<std::string> inGerman{"Zero KB",     "1,5 GB",      "Zero GB",
                                            "2 hr, 5 min", "a, b, and c", "1.234,6"};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(texts(english), inEnglish) << round;
        EXPECT_EQ(texts(german), inGerman) << round;
    }
    std::vector<std::future<bool>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(std::async(std::launch::async, [&, i] {
            bool same = true;
            for (int round = 0; round < 20; ++round)
                same = same && texts(i % 2 ? german : english) == (i % 2 ? inGerman : inEnglish);
            return same;
        }));
    for (auto& thread : threads)
        EXPECT_TRUE(thread.get());
}

} // namespace
} // namespace pelmora
