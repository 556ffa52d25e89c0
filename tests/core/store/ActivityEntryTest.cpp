#include "core/store/ActivityEntry.h"

#include "tests/support/RoundTrip.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::decodeError;
using testing::expectRoundTrip;

ActivityEntry stored(std::optional<std::string> subjectKey, std::optional<std::uint64_t> compressed,
                     std::optional<std::uint64_t> freed, std::optional<std::uint64_t> freedCompressed) {
    ActivityEntry e(Date{723456789.5}, "Idle servers", "node /home/me/shop", "Terminated", 314572800, false,
                    std::move(subjectKey), compressed, freed, freedCompressed);
    e.id = *Uuid::parse("0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B");
    return e;
}

TEST(ActivityEntry, StoredLinesRoundTrip) {
    expectRoundTrip(
        R"({"compressed":1048576,"date":723456789.5,"dryRun":false,"freed":0,"freedCompressed":5,)"
        R"("id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B","memory":314572800,"outcome":"Terminated",)"
        R"("ruleName":"Idle servers","subject":"node \/home\/me\/shop","subjectKey":"pid:4242"})",
        stored("pid:4242", 1048576, 0, 5));
    expectRoundTrip(R"({"date":723456789.5,"dryRun":false,"id":"0F3C5E2A-1B4D-4E6F-8A9B-0C1D2E3F4A5B",)"
                    R"("memory":314572800,"outcome":"Terminated","ruleName":"Idle servers",)"
                    R"("subject":"node \/home\/me\/shop"})",
                    stored(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

TEST(ActivityEntry, ReadingIsLenientOnlyWhereItMayBe) {
    const std::string head =
        R"({"id":"0f3c5e2a-1b4d-4e6f-8a9b-0c1d2e3f4a5b","date":1,"ruleName":"r","subject":"s",)"
        R"("outcome":"o","dryRun":true,)";
    EXPECT_EQ(decodeError<ActivityEntry>(head + R"("memory":1,"freed":null,"extra":[1]})"), std::nullopt);
    EXPECT_EQ(decodeError<ActivityEntry>(head + R"("memory":-1})"), json::Error::Kind::dataCorrupted);
    EXPECT_EQ(decodeError<ActivityEntry>(head + R"("memory":1.5})"), json::Error::Kind::dataCorrupted);
    EXPECT_EQ(decodeError<ActivityEntry>(head + R"("memory":"1"})"), json::Error::Kind::typeMismatch);
    EXPECT_EQ(decodeError<ActivityEntry>(head + R"("freed":1})"), json::Error::Kind::keyNotFound);
}

TEST(ActivityEntry, EveryEntryMadeGetsItsOwnId) {
    ActivityEntry a(Date{1}, "r", "s", "Notified", 0, false);
    ActivityEntry b(Date{1}, "r", "s", "Notified", 0, false);
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace pelmora
