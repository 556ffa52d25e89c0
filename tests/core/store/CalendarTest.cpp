#include "core/store/Calendar.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::at;

TEST(Calendar, StartOfADayWhoseMidnightWasSkipped) {
    // Summer time began at midnight on 4 November 2018 in São Paulo: the day began at 01:00.
    auto calendar = Calendar::named("America/Sao_Paulo");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->startOfDay(at(1541340000)), at(1541300400));
    EXPECT_EQ(calendar->startOfDay(at(1541300400)), at(1541300400));
    EXPECT_EQ(calendar->startOfDay(*calendar->addingDays(at(1541300400), -1)), at(1541214000));
    EXPECT_FALSE(Calendar::named("Mars/Olympus_Mons"));
}

} // namespace
} // namespace pelmora
