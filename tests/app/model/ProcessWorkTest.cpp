#include "app/model/ProcessWork.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/support/LoggedMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

enum class Does { answer, fail, hang };

struct WaitCase {
    const char* name;
    Does does;
    std::chrono::milliseconds limit;
    std::optional<int> expected;
    // Whether the failure is logged as the job's.
    bool logged;
};

void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class ProcessWorkWait : public ::testing::TestWithParam<WaitCase> {};

// A blocking wait hands back the work's result; a job that throws gives none and is reported, without
// ending the program or waiting out the limit (the generous one here); one that hangs gives none at the
// limit and is left to end by itself.
TEST_P(ProcessWorkWait, GivesTheResultOrNoneOnceTheJobFailedOrHungPastTheLimit) {
    const WaitCase& c = GetParam();
    testing::LoggedMessages log;
    ProcessWork work(std::make_shared<VirtualClock>());
    // Shared with the job, which may outlive the wait.
    auto hung = std::make_shared<std::latch>(1);
    struct LetGo {
        std::shared_ptr<std::latch> latch;
        ~LetGo() { latch->count_down(); }
    } letGo{hung};
    auto answer = work.wait<int>(
        ProcessWork::Kind::processes,
        [does = c.does, hung]() -> int {
            switch (does) {
            case Does::answer:
                break;
            case Does::fail:
                throw std::runtime_error("proc vanished");
            case Does::hang:
                hung->wait();
                break;
            }
            return 7;
        },
        c.limit);
    EXPECT_EQ(answer, c.expected);
    bool failed = false;
    for (const auto& text : log.warnings("pelmora.model"))
        failed = failed || text.find("proc vanished") != std::string::npos;
    EXPECT_EQ(failed, c.logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessWorkWait,
                         ::testing::Values(WaitCase{"answers", Does::answer, 10min, 7, false},
                                           WaitCase{"throws", Does::fail, 10min, std::nullopt, true},
                                           WaitCase{"hangs", Does::hang, 50ms, std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pelmora
