#include "app/ui/shell/LaunchArguments.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(LaunchArguments, FilesAreWhatIsNotASetting) {
    struct Case {
        QStringList arguments;
        QStringList files;
    };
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

} // namespace
} // namespace pelmora
