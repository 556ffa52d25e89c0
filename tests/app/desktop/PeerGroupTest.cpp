// The helper that runs the desktop tests' peers: whatever a peer started in its process group ends with
// it, as sway's Xwayland must, even once the peer itself has ended.
#include "app/support/Child.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::Child;

TEST(PeerGroup, EveryProcessOfTheGroupEndsWithThePeerWhateverEndedFirst) {
    struct Case {
        const char* name;
        // Starts one more process of the group, prints its pid, then either waits or ends.
        std::string script;
        // Whether the test waits until the peer itself has ended.
        bool peerEnds;
    };
    for (const auto& c : std::vector<Case>{
             {"a child of a peer that runs", "sleep 600 & echo $!; wait", false},
             {"a child left behind by a peer that ended", "sleep 600 & echo $!", true},
             // Xwayland's way: forked twice, so that not even the peer is its parent.
             {"an orphan of a peer that ended", "sh -c 'sleep 600 & echo $!'", true},
             {"a child that ignores SIGTERM, of a peer that ended", "trap '' TERM; sleep 600 & echo $!",
              true},
         }) {
        pid_t left = -1;
        pid_t group = -1;
        {
            auto peer = Child::start({"sh", "-c", c.script}, {}, true);
            ASSERT_TRUE(peer) << c.name;
            group = peer->pid();
            auto line = peer->readLine();
            ASSERT_TRUE(line) << c.name;
            left = static_cast<pid_t>(std::stol(*line));
            if (c.peerEnds) {
                ASSERT_EQ(peer->wait(), 0) << c.name;
            }
            auto members = testing::groupMembers(group);
            ASSERT_NE(std::find(members.begin(), members.end(), left), members.end()) << c.name;
        }
        EXPECT_EQ(testing::groupMembers(group), std::vector<pid_t>{}) << c.name;
        // A stray would be killed here, so that one failing case leaves nothing to the next.
        if (!testing::groupMembers(group).empty())
            ::kill(-group, SIGKILL);
    }
}

} // namespace
} // namespace pelmora
