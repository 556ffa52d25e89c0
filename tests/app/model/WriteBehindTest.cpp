#include "app/model/storage/WriteBehind.h"
#include "app/support/LoggedMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

namespace pelmora {
namespace {

using namespace std::chrono_literals;

WriteBehind::Clock::time_point soon() {
    return WriteBehind::Clock::now() + 60s;
}

// A file that takes writes only once there is room: each write is counted, and what it wrote kept.
struct ScriptedFile {
    std::atomic<bool> room = false;
    std::atomic<int> tries = 0;
    std::string content;

    WriteBehind::Write writing(std::string text) {
        return [this, text] {
            ++tries;
            if (!room)
                return false;
            content = text;
            return true;
        };
    }
};

// A whole-file write that fails runs again with the next write asked for or at the next flush, not only
// at the next change of its own file; a newer content replaces it, and a line that could not be added is
// not tried again. A write that throws has failed, and is logged. Nothing runs before a flush: the delay
// is long.
TEST(WriteBehind, AFailedSaveIsTriedAgainUntilItSucceedsAndAFailedLineIsNot) {
    WriteBehind writes(1h);
    ScriptedFile rules, log;
    writes.post("rules", rules.writing("first"));
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(rules.tries, 1);
    EXPECT_EQ(writes.unwritten(), std::vector<std::string>{"rules"});

    writes.add("activity", log.writing("line"));
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(rules.tries, 2) << "with the line";
    EXPECT_EQ(log.tries, 1);

    rules.room = log.room = true;
    writes.add("history", [] { return true; });
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(rules.content, "first") << "written once there was room, with the next write asked for";
    EXPECT_EQ(log.tries, 1);
    EXPECT_TRUE(writes.unwritten().empty());

    rules.room = false;
    writes.post("rules", rules.writing("second"));
    ASSERT_TRUE(writes.flush(soon()));
    writes.post("rules", rules.writing("third"));
    rules.room = true;
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(rules.content, "third");
    int tries = rules.tries;
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(rules.tries, tries) << "the failed second content is not written over the third";

    testing::LoggedMessages messages;
    auto throws = std::make_shared<std::atomic<int>>(0);
    writes.post("parked", [throws]() -> bool {
        if (++*throws == 1)
            throw std::runtime_error("disk on fire");
        return true;
    });
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(writes.unwritten(), std::vector<std::string>{"parked"});
    ASSERT_TRUE(writes.flush(soon()));
    EXPECT_EQ(*throws, 2);
    EXPECT_TRUE(writes.unwritten().empty());
    EXPECT_EQ(messages.warnings("pelmora.model"),
              std::vector<std::string>{"The write of parked failed: disk on fire"});
}

// A write that hangs on its folder holds up neither a flush nor the owner past its limit, and the owner
// not at all once a flush gave up on it; it ends by itself once the folder answers, with what it owns.
TEST(WriteBehind, AHungWriteIsLeftBehindAfterTheLimit) {
    for (bool flushed : {false, true}) {
        std::promise<void> answer;
        auto answered = answer.get_future().share();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        {
            WriteBehind writes(0ms, flushed ? 1h : 50ms);
            writes.post("rules backup", [answered, ended] {
                answered.wait();
                *ended = true;
                return true;
            });
            if (flushed) {
                EXPECT_FALSE(writes.flush(WriteBehind::Clock::now() + 50ms));
                EXPECT_EQ(writes.unwritten(), std::vector<std::string>{"rules backup"});
            }
        }
        EXPECT_FALSE(*ended) << flushed;
        answer.set_value();
        auto deadline = WriteBehind::Clock::now() + 60s;
        while (!*ended && WriteBehind::Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(*ended) << flushed;
    }
}

} // namespace
} // namespace pelmora
