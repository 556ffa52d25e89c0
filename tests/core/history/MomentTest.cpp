/*
 * Checks that a Moment, with its Holders, encodes to one JSON line and decodes back to an equal
 * value. Keys come out in alphabetical order, slashes are escaped, and unset optional figures are
 * left out. Decoding fails for the whole line, with a json::Error kind, when any figure is
 * missing, negative, fractional where a count is expected, or of the wrong type.
 */
#include "core/history/Moment.h"

#include "tests/support/RoundTrip.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::decodeError;
using testing::expectRoundTrip;

TEST(Moment, StoredLinesRoundTrip) {
    // Positional fields: key, title, bundlePath, memory, compressed, cpu, started, swapIns.
    Holder app{"/usr/share/applications/org.gnome.Nautilus.desktop",
               "Files",
               "/usr/share/applications/org.gnome.Nautilus.desktop",
               734003200,
               1048576,
               12.5,
               Date{723450000.125},
               4096};
    // bundlePath, started and swapIns are unset, so they are absent from this holder's JSON
    // object.
    Holder command{"cmd:node", "node", std::nullopt, 52428800, 0, 0.25, std::nullopt, std::nullopt};
    // Positional fields: date, total, used, compressed, swapUsed, pressure, cpu, cores, holders,
    // performance, efficiency, swapIns.
    Moment full{Date{723456789.5}, 17179869184, 9663676416, 1073741824, 2147483648, 2, 0.375, 8,
                {app, command},    1.5,         0.75,       8192};
    expectRoundTrip(
        R"({"compressed":1073741824,"cores":8,"cpu":0.375,"date":723456789.5,"efficiency":0.75,"holders":[)"
        R"({"bundlePath":"\/usr\/share\/applications\/org.gnome.Nautilus.desktop","compressed":1048576,"cpu":12.5,)"
        R"("key":"\/usr\/share\/applications\/org.gnome.Nautilus.desktop","memory":734003200,)"
        R"("started":723450000.125,"swapIns":4096,"title":"Files"},)"
        R"({"compressed":0,"cpu":0.25,"key":"cmd:node","memory":52428800,"title":"node"}],)"
        R"("performance":1.5,"pressure":2,"swapIns":8192,"swapUsed":2147483648,"total":17179869184,"used":9663676416})",
        full);

    // Lines written before the optional figures existed.
    Moment older = full;
    // With the optional figures reset, their keys disappear from the line, and a line without them
    // still decodes to the same Moment.
    older.holders = {};
    older.performance.reset();
    older.efficiency.reset();
    older.swapIns.reset();
    expectRoundTrip(
        R"({"compressed":1073741824,"cores":8,"cpu":0.375,"date":723456789.5,"holders":[],"pressure":2,)"
        R"("swapUsed":2147483648,"total":17179869184,"used":9663676416})",
        older);
}

TEST(Moment, ALineDecodesWholeOrNotAtAll) {
    const std::string holder = R"({"key":"pid:1","title":"t","memory":1,"compressed":0,"cpu":0})";
    // Writes every field a Moment requires. extra is inserted before "holders" and must end with
    // its own comma.
    auto line = [&](const std::string& holders, const std::string& extra = "") {
        return R"({"date":1,"total":1,"used":1,"compressed":0,"swapUsed":0,"pressure":1,"cpu":0,"cores":1,)" +
               extra + R"("holders":[)" + holders + "]}";
    };
    struct Case {
        std::string line;
        std::optional<json::Error::Kind> error;
    };
    // A null optional figure and an unknown key are accepted. A holder missing cpu gives
    // keyNotFound. A negative memory and a swapIns of 1.5 give dataCorrupted. Strings where
    // numbers belong give typeMismatch.
    const Case cases[] = {
        {line(holder), std::nullopt},
        {line(holder, R"("swapIns":null,"unknown":{"x":1},)"), std::nullopt},
        {line(R"({"key":"pid:1","title":"t","memory":1,"compressed":0})"), json::Error::Kind::keyNotFound},
        {line(R"({"key":"pid:1","title":"t","memory":-1,"compressed":0,"cpu":0})"),
         json::Error::Kind::dataCorrupted},
        {line(R"({"key":"pid:1","title":"t","memory":1,"compressed":0,"cpu":"0"})"),
         json::Error::Kind::typeMismatch},
        {line(holder, R"("swapIns":1.5,)"), json::Error::Kind::dataCorrupted},
        {line(holder, R"("performance":"fast",)"), json::Error::Kind::typeMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeError<Moment>(c.line), c.error) << c.line;
}

} // namespace
} // namespace pelmora
