/*
 * Tests how Saving reports failed writes by kind. That covers the notice the user gets at the
 * first failure, the name used at quit, and retrying a failed write until it succeeds. Whole
 * documents go through save with a function returning Store::Saved, and lines go through append
 * with a function returning an error code. flush runs what is queued and returns the kinds still
 * unwritten, and tellUnwritten turns such a list into one quit notice. A real file-size limit
 * checks that a lost activity line stays reported after later lines succeed.
 */
#include "app/desktop/FileSizeSignal.h"
#include "app/model/storage/Saving.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {
namespace {

// Every failing writer here returns this error. Its message, No space left on device, appears in
// each expected notice.
const std::error_code full = std::make_error_code(std::errc::no_space_on_device);

// The writers on a temporary store; what they tell the user is collected.
class SavingKinds : public ::testing::Test {
protected:
    testing::TempDir home;
    Store store{home.path() / "store"};
    std::vector<std::string> told;
    // The callback records each notice as title and body joined by a colon, so tests can compare
    // the exact text and order of what the user would see.
    Saving saving{
        store, nullptr, std::chrono::milliseconds(50), std::chrono::seconds(60),
        [this](const std::string& title, const std::string& body) { told.push_back(title + ": " + body); }};

    // Drains the event loop after flushing, so notices posted through events have reached told
    // before the test looks; it returns the kinds left unwritten.
    std::vector<Written> flush() {
        auto unwritten = saving.flush();
        testing::drainEvents();
        return unwritten;
    }
};

// Each kind of write that fails is told, and named at quit, as what it is, never as another.
TEST_F(SavingKinds, EachKindThatFailsIsToldAndNamedAsItself) {
    struct Case {
        Written kind;
        bool line;
        const char* name;
        const char* notice;
        const char* unwritten;
    };
    const std::string keptTrying =
        " Pelmora keeps trying, and tries once more when it quits; until it succeeds, changes last only "
        "while it runs.";
    const Case cases[] = {
        {Written::rules, false, "rules", "Your rules could not be saved: No space left on device.",
         "your rules"},
        {Written::parked, false, "parked projects",
         "Your parked projects could not be saved: No space left on device.", "your parked projects"},
        {Written::lowered, false, "lowered processes",
         "The list of processes Pelmora put in the background could not be saved: No space left on device. "
         "Pelmora keeps trying; should it end unexpectedly before it succeeds, its next start cannot give "
         "them "
         "their priority back.",
         "the list of processes it put in the background"},
        {Written::activity, true, "activity",
         "Your activity log could not be saved: No space left on device. New entries show in Activity until "
         "Pelmora quits.",
         "the latest activity"},
        {Written::history, true, "history",
         "Your history could not be saved: No space left on device. New minutes show in History until "
         "Pelmora quits.",
         "the latest history"},
        {Written::historyPrune, false, "history pruning",
         "Your history could not be pruned to a day: No space left on device. Pelmora keeps trying; until it "
         "succeeds, the file keeps minutes older than a day.",
         "the pruning of your history"},
    };
    for (const auto& c : cases) {
        told.clear();
        // A new Saving for each case keeps one kind's failure, and its told-once state, from
        // carrying into the next case; told is cleared just before.
        Saving fresh(store, nullptr, std::chrono::milliseconds(50), std::chrono::seconds(60),
                     [this](const std::string& title, const std::string& body) {
                         told.push_back(title + ": " + body);
                     });
        // Line kinds, activity and history, go through append, and the rest through save. Both
        // writers return the same full-disk error.
        if (c.line)
            fresh.append(c.kind, [](const Store&) { return full; });
        else
            fresh.save(c.kind, [](const Store&) { return Store::Saved{full, std::nullopt}; });
        EXPECT_EQ(fresh.flush(), std::vector<Written>{c.kind}) << c.name;
        testing::drainEvents();
        EXPECT_EQ(Saving::nameOf(c.kind), c.name);
        std::string notice = c.notice;
        // Only rules and parked get the kept-trying sentence, and only they set saveError.
        // saveError holds the notice up to its first period, for rules: Your rules could not be
        // saved: No space left on device.
        if (c.kind == Written::rules || c.kind == Written::parked)
            notice += keptTrying;
        fresh.tellUnwritten({c.kind});
        EXPECT_EQ(told, (std::vector<std::string>{"Pelmora could not save: " + notice,
                                                  "Pelmora could not save: Pelmora quit without writing " +
                                                      std::string(c.unwritten) + "."}))
            << c.name;
        EXPECT_EQ(fresh.saveError(), c.kind == Written::rules || c.kind == Written::parked
                                         ? std::optional<std::string>(notice.substr(0, notice.find('.') + 1))
                                         : std::nullopt)
            << c.name;
    }
    told.clear();
    // Several kinds in one call give a single notice that joins their names with and.
    saving.tellUnwritten({Written::rulesBackup, Written::settings});
    EXPECT_EQ(told, std::vector<std::string>{"Pelmora could not save: Pelmora quit without writing the rules "
                                             "backup in your sync folder and your settings."});
}

// Pruning the history and adding its lines are kinds of their own: a line added does not clear a prune
// that failed, which is tried again until it succeeds.
TEST_F(SavingKinds, AFailedPruneOfTheHistoryIsNotClearedByALineAdded) {
    std::atomic<int> prunes = 0;
    std::atomic<bool> room = false;
    // The prune fails until room is set. prunes counts every attempt, including retries made by
    // later flushes.
    saving.save(Written::historyPrune, [&](const Store&) {
        ++prunes;
        return Store::Saved{room ? std::error_code() : full, std::nullopt};
    });
    EXPECT_EQ(flush(), std::vector<Written>{Written::historyPrune});
    // A successful history line leaves the failed prune in place. The next flush tries the prune
    // again, still reports it unwritten, and posts no second notice.
    saving.append(Written::history, [](const Store&) { return std::error_code(); });
    EXPECT_EQ(flush(), std::vector<Written>{Written::historyPrune});
    EXPECT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(prunes, 2) << "tried again with the line added";

    room = true;
    // With room, the third attempt succeeds and nothing is left unwritten.
    EXPECT_EQ(flush(), std::vector<Written>{});
    EXPECT_EQ(prunes, 3);
}

// Past a file-size limit the activity log takes no more lines: those lost are named at quit, also after
// a later line went in.
TEST_F(SavingKinds, UnderAFileSizeLimitQuitNamesTheActivityEntriesNotWritten) {
    ActivityEntry entry(Date{700'000'000}, "Watch builder", "builder", "Would terminate", 1 << 20, true,
                        "pid:500:1.5");
    // One entry is written first so the file's size is known. The limit is then set to exactly
    // that size, so any further append would grow the file past it.
    ASSERT_FALSE(store.append(entry));
    auto file = home.path() / "store/activity.jsonl";
    auto size = std::filesystem::file_size(file);

    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with File too large instead of the
    // signal's default action. The previous action is saved first and restored after the flush.
    ignoreFileSizeSignal();
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit capped = original;
    capped.rlim_cur = size;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    saving.append(Written::activity, [entry](const Store& store) { return store.append(entry); });
    auto unwritten = saving.flush();
    // The limit is restored right after the flush, so later writes, including the test's own, are
    // not capped.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &original), 0);
    ::sigaction(SIGXFSZ, &before, nullptr);
    testing::drainEvents();

    EXPECT_EQ(unwritten, std::vector<Written>{Written::activity});
    // The refused append added nothing, so the file keeps its size.
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(told,
              std::vector<std::string>{"Pelmora could not save: Your activity log could not be saved: File "
                                       "too large. New entries show in Activity until Pelmora quits."});

    // This append runs with the limit lifted, yet activity stays among the unwritten kinds because
    // the earlier line is still missing.
    saving.append(Written::activity, [entry](const Store& store) { return store.append(entry); });
    EXPECT_EQ(flush(), std::vector<Written>{Written::activity}) << "the line lost is still lost";
    told.clear();
    saving.tellUnwritten(flush());
    EXPECT_EQ(told, std::vector<std::string>{
                        "Pelmora could not save: Pelmora quit without writing the latest activity."});
}

} // namespace
} // namespace pelmora
