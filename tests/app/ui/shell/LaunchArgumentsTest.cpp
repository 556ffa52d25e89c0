/*
 * Tests how LaunchArguments reads a command line: after the program's name, a word starting with a
 * dash is a key that takes the next word as its value, and every other word is a file. Each
 * function reads the whole list by the same rule, so a word's meaning depends on where it stands
 * rather than on its spelling. Each case below feeds a list and compares the result with what is
 * expected.
 */
#include "app/ui/shell/LaunchArguments.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

// A file is what remains once the program's name and each key with its value are taken out. In
// "-renderSnapshots /tmp/shots -unknown x.pelmorarules", x.pelmorarules is the value of -unknown,
// so no files remain.
TEST(LaunchArguments, FilesAreWhatIsNotASetting) {
    struct Case {
        QStringList arguments;
        QStringList files;
    };
    // Relative names resolve against this folder, so "../b.pelmorarules" becomes
    // "/home/me/b.pelmorarules".
    QDir here("/home/me/Downloads");
    for (const auto& c : std::vector<Case>{
             {{"pelmora"}, {}},
             {{"pelmora", "/tmp/a.pelmorarules"}, {"/tmp/a.pelmorarules"}},
             {{"pelmora", "a.pelmorarules", "../b.pelmorarules"},
              {"/home/me/Downloads/a.pelmorarules", "/home/me/b.pelmorarules"}},
             // A setting takes its value along, whatever the key.
             {{"pelmora", "-demo", "YES", "/tmp/a.pelmorarules"}, {"/tmp/a.pelmorarules"}},
             {{"pelmora", "-renderSnapshots", "/tmp/shots", "-unknown", "x.pelmorarules"}, {}},
             {{"pelmora", "/tmp/a.pelmorarules", "-demo"}, {"/tmp/a.pelmorarules"}},
             {{"pelmora", ""}, {}},
         })
        EXPECT_EQ(LaunchArguments::files(c.arguments, here), c.files) << c.arguments.join(' ').toStdString();
}

// Keys come back without their dash, in the order given: "-renderSnapshots /tmp/shots -demo YES"
// gives renderSnapshots, then demo.
TEST(LaunchArguments, SettingsAreTheKeysOfTheirPairs) {
    struct Case {
        QStringList arguments;
        QStringList settings;
    };
    for (const auto& c : std::vector<Case>{
             {{"pelmora"}, {}},
             {{"pelmora", "/tmp/a.pelmorarules"}, {}},
             {{"pelmora", "-demo", "YES", "/tmp/a.pelmorarules"}, {"demo"}},
             {{"pelmora", "-renderSnapshots", "/tmp/shots", "-demo", "YES"}, {"renderSnapshots", "demo"}},
             // A key without its value is a setting all the same.
             {{"pelmora", "/tmp/a.pelmorarules", "-demo"}, {"demo"}},
             // A lone dash is a name, not a key.
             {{"pelmora", "-"}, {}},
         })
        EXPECT_EQ(LaunchArguments::settings(c.arguments), c.settings) << c.arguments.join(' ').toStdString();
}

// In "-demo -renderSnapshots", the second word is the value of -demo, so renderSnapshots never
// stands as a key and has no value.
TEST(LaunchArguments, AValueIsTheLastOneGivenForItsKey) {
    struct Case {
        QStringList arguments;
        std::optional<QString> value;
    };
    for (const auto& c : std::vector<Case>{
             {{"pelmora"}, std::nullopt},
             {{"pelmora", "-renderSnapshots", "/tmp/shots"}, "/tmp/shots"},
             {{"pelmora", "-renderSnapshots", "/tmp/a", "-demo", "YES", "-renderSnapshots", "/tmp/b"},
              "/tmp/b"},
             // The key as another key's value, or without a value of its own.
             {{"pelmora", "-demo", "-renderSnapshots", "/tmp/a.pelmorarules"}, std::nullopt},
             {{"pelmora", "/tmp/a.pelmorarules", "-renderSnapshots"}, std::nullopt},
             {{"pelmora", "renderSnapshots", "/tmp/shots"}, std::nullopt},
         })
        EXPECT_EQ(LaunchArguments::value(c.arguments, "renderSnapshots"), c.value)
            << c.arguments.join(' ').toStdString();
}

// The first of --help, -h or --version found in a key's place decides the request; "-help YES" is
// just a setting called help.
TEST(LaunchArguments, HelpAndVersionAreAskedWhereAKeyWouldStand) {
    using Request = LaunchArguments::Request;
    struct Case {
        QStringList arguments;
        Request request;
    };
    for (const auto& c : std::vector<Case>{
             {{"pelmora"}, Request::run},
             {{"pelmora", "--help"}, Request::help},
             {{"pelmora", "-h"}, Request::help},
             {{"pelmora", "--version"}, Request::version},
             {{"pelmora", "-demo", "YES", "a.pelmorarules", "--version", "--help"}, Request::version},
             // A setting's value, however it is spelt.
             {{"pelmora", "-renderSnapshots", "--help"}, Request::run},
             {{"pelmora", "-help", "YES", "--helpful"}, Request::run},
         })
        EXPECT_EQ(LaunchArguments::request(c.arguments), c.request) << c.arguments.join(' ').toStdString();
}

} // namespace
} // namespace pelmora
