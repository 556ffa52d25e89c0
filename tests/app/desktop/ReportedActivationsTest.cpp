#include "app/desktop/ReportedActivations.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/support/LoggedMessages.h"
#include "support/EventLoop.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pelmora {

void PrintTo(const FrontMove& move, std::ostream* out) {
    *out << (move.arrived ? "came " : "left ") << move.process.pid << " at " << move.at.seconds;
}

namespace {

using namespace testing;
using State = AppInFront::State;

// Holds the naming of windows until released.
class Gate {
public:
    void hold() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// A source told by the test which window is in front; asked whether its own thread saw a change, it
// answers what the test says.
class ToldActivations final : public ReportedActivations {
public:
    ToldActivations(WindowApps windows, std::shared_ptr<const Clock> clock)
        : ReportedActivations(ActivationSource::x11, std::move(windows), std::move(clock)) {}
    using ReportedActivations::hand;
    using ReportedActivations::lose;
    using ReportedActivations::seen;
    using ReportedActivations::Window;

    bool settled = true;

protected:
    bool askedSettled() override { return settled; }
};

class ReportedActivationsTest : public ::testing::Test {
protected:
    ReportedActivationsTest() {
        QLoggingCategory::setFilterRules(QStringLiteral("pelmora.activations.info=true"));
        source.setMoveHandler([this](const FrontMove& move) { moves.push_back(move); });
        source.setChangeHandler([this] { states.push_back(source.inFront().state); });
    }
    ~ReportedActivationsTest() override {
        gate->release();
        QLoggingCategory::setFilterRules(QString());
    }

    void see(std::int32_t pid) { source.seen(ToldActivations::Window{pid, {}}); }
    bool namedAll() {
        return spinUntil([&] { return source.inFront().state == State::known; }, 10'000);
    }
    static ActiveApp app(std::int32_t pid) {
        return ActiveApp{pid, DesktopApp{"/a/" + std::to_string(pid), "id"}};
    }
    FrontMove came(std::int32_t pid, Date at) { return FrontMove{app(pid), true, at}; }
    FrontMove left(std::int32_t pid, Date at) { return FrontMove{app(pid), false, at}; }
    static std::vector<std::string> said(const LoggedMessages& logged) {
        std::vector<std::string> texts;
        for (const auto& message : logged.all())
            if (message.category == "pelmora.activations")
                texts.push_back(message.text);
        return texts;
    }

    // Shared with the names still being read when the test ends.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ToldActivations source{WindowApps(
                               [gate = gate](std::int32_t pid) -> std::optional<DesktopApp> {
                                   gate->pass();
                                   return app(pid).app;
                               },
                               nullptr, nullptr),
                           clock};
    std::vector<FrontMove> moves;
    std::vector<State> states;
};

// The source answers from the first window it names; a switch makes the app in front being named until
// its window is, and dates what leaves and what comes by when the switch was seen.
TEST_F(ReportedActivationsTest, TheAppInFrontIsKnownOnceItsWindowIsNamed) {
    LoggedMessages logged;
    EXPECT_EQ(source.inFront().state, State::unknown);
    EXPECT_EQ(source.unknownBecause(), noActivationSource);

    gate->hold();
    const Date first = clock->now();
    see(101);
    drainEvents();
    EXPECT_EQ(source.inFront().state, State::unknown) << "no answer before the first window is named";
    EXPECT_TRUE(said(logged).empty());
    gate->release();
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.inFront(), (AppInFront{State::known, {}, app(101), first}));
    EXPECT_EQ(moves, std::vector<FrontMove>{came(101, first)});
    EXPECT_EQ(said(logged), std::vector<std::string>{"The app in front comes from: X11"});

    // Two switches before either is named: the first app leaves at once, the second is in front and
    // gone again by the time it is named.
    gate->hold();
    moves.clear();
    clock->advance(5);
    const Date second = clock->now();
    see(102);
    EXPECT_EQ(source.inFront().state, State::naming);
    EXPECT_EQ(source.frontmost(), std::nullopt);
    EXPECT_EQ(source.unknownBecause(), "") << "the source still answers";
    EXPECT_EQ(moves, std::vector<FrontMove>{left(101, second)});
    clock->advance(0.5);
    const Date third = clock->now();
    see(101);
    clock->advance(10);
    gate->release();
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.inFront(), (AppInFront{State::known, {}, app(101), third}));
    EXPECT_EQ(moves, (std::vector<FrontMove>{left(101, second), came(102, second), left(102, third),
                                             came(101, third)}));
    EXPECT_EQ(states.back(), State::known);

    // The same window told again is no switch.
    moves.clear();
    states.clear();
    see(101);
    drainEvents();
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(states.empty());

    // The source stops answering while a window is being named: its name comes too late.
    gate->hold();
    see(103);
    EXPECT_EQ(moves, std::vector<FrontMove>{left(101, clock->now())});
    source.lose("gone");
    EXPECT_EQ(source.inFront().state, State::unknown);
    EXPECT_EQ(source.unknownBecause(), lostActivationSource);
    gate->release();

    // It answers again once it names what is in front, no window included.
    moves.clear();
    source.seen(std::nullopt);
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.frontmost(), std::nullopt);
    clock->advance(1);
    see(104);
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.frontmost(), app(104));
    EXPECT_EQ(moves, std::vector<FrontMove>{came(104, clock->now())});
}

// A window in front that names neither its process nor an app (a window without a pid whose app id no
// desktop entry answers to) was taken for no window at all, and app rules acted while the user worked
// in it. It is an unknown app in front until another window comes: the source still tells.
TEST_F(ReportedActivationsTest, AWindowThatNamesNoAppIsAnUnknownAppInFront) {
    see(101);
    ASSERT_TRUE(namedAll());
    moves.clear();
    states.clear();

    clock->advance(2);
    const Date unnamedAt = clock->now();
    source.seen(ToldActivations::Window{std::nullopt, "org.example.Nowhere"});
    ASSERT_TRUE(spinUntil([&] { return source.inFront().state == State::unnamed; }, 10'000));
    EXPECT_EQ(source.inFront(), (AppInFront{State::unnamed, {}, std::nullopt, unnamedAt}));
    EXPECT_EQ(source.frontmost(), std::nullopt);
    EXPECT_EQ(source.unknownBecause(), "") << "the source tells";
    EXPECT_EQ(moves, std::vector<FrontMove>{left(101, unnamedAt)});
    EXPECT_EQ(states, (std::vector<State>{State::naming, State::unnamed}));

    // A named window ends it; what was in front comes and goes from then on as before.
    clock->advance(3);
    moves.clear();
    see(102);
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.frontmost(), app(102));
    EXPECT_EQ(moves, std::vector<FrontMove>{came(102, clock->now())}) << "nothing to leave";

    // No window in front is a front known as well.
    source.seen(std::nullopt);
    ASSERT_TRUE(namedAll());
    EXPECT_EQ(source.inFront().state, State::known);
    EXPECT_EQ(source.frontmost(), std::nullopt);
}

// The source's own thread hands what it sees to the main thread: until it is taken there, a change is
// untold; asked, the source's thread may see one it has not handed over yet.
TEST_F(ReportedActivationsTest, AChangeIsUntoldUntilTheMainThreadTakesIt) {
    see(101);
    ASSERT_TRUE(namedAll());
    EXPECT_FALSE(source.changeUntold());

    QObject receiver;
    gate->hold();
    std::thread([&] { source.hand(&receiver, [&] { see(102); }); }).join();
    EXPECT_TRUE(source.changeUntold()) << "handed over, not yet taken";
    EXPECT_EQ(source.frontmost(), app(101));
    drainEvents();
    EXPECT_FALSE(source.changeUntold());
    EXPECT_EQ(source.inFront().state, State::naming) << "taken, and being named";
    gate->release();
    ASSERT_TRUE(namedAll());

    source.settled = false;
    EXPECT_TRUE(source.changeUntold()) << "its thread sees a change, or did not answer";
}

} // namespace
} // namespace pelmora
