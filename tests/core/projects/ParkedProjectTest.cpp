#include "core/projects/ParkedProject.h"

#include "tests/support/RoundTrip.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::decodeError;
using testing::expectRoundTrip;

TEST(ParkedProject, StoredObjectsRoundTrip) {
    ParkedProject full;
    full.root = "/home/me/shop";
    full.date = Date{723456789.25};
    full.commands = {
        ParkedCommand{"/usr/bin/node", {"node", "server.js"}, {"PORT=3000", "A=b=c"}, "/home/me/shop/web"},
        ParkedCommand{"/bin/true", {}, {}, "/"}};
    full.containers = {"4f2a", "9c1e"};
    expectRoundTrip(
        R"({"commands":[{"args":["node","server.js"],"cwd":"\/home\/me\/shop\/web","env":["PORT=3000","A=b=c"],)"
        R"("executable":"\/usr\/bin\/node"},{"args":[],"cwd":"\/","env":[],"executable":"\/bin\/true"}],)"
        R"("containers":["4f2a","9c1e"],"date":723456789.25,"root":"\/home\/me\/shop"})",
        full);

    ParkedProject empty;
    empty.root = "/home/me/empty";
    empty.date = Date{-3600.5};
    expectRoundTrip(R"({"commands":[],"containers":[],"date":-3600.5,"root":"\/home\/me\/empty"})", empty);
}

TEST(ParkedProject, EveryKeyIsRequired) {
    const std::string command = R"({"executable":"/bin/true","args":[],"env":[],"cwd":"/"})";
    auto project = [&](const std::string& commandJson) {
        return R"({"root":"/r","date":1,"containers":[],"extra":0,"commands":[)" + commandJson + "]}";
    };
    EXPECT_EQ(decodeError<ParkedProject>(project(command)), std::nullopt);
    for (const char* key : {"executable", "args", "env", "cwd"}) {
        auto value = json::parse(command);
        value.erase(key);
        EXPECT_EQ(decodeError<ParkedProject>(project(json::compact(value))), json::Error::Kind::keyNotFound)
            << key;
    }
    for (const char* key : {"root", "date", "commands", "containers"}) {
        auto value = json::parse(project(command));
        value.erase(key);
        EXPECT_EQ(decodeError<ParkedProject>(json::compact(value)), json::Error::Kind::keyNotFound) << key;
    }
    EXPECT_EQ(
        decodeError<ParkedProject>(project(R"({"executable":"/bin/true","args":"x","env":[],"cwd":"/"})")),
        json::Error::Kind::typeMismatch);
}

} // namespace
} // namespace pelmora
