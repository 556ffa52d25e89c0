/*
 * These tests check DesktopEntry's three helpers. command turns an Exec value into arguments,
 * dropping field codes and undoing quoting. parse reads keys only from the [Desktop Entry] group.
 * fileID derives an entry's ID from its path.
 */
#include "app/desktop/DesktopEntry.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntryTest, CommandDropsFieldCodesAndJoinsQuotedArguments) {
    struct Case {
        const char* exec;
        std::optional<Args> expected;
    };
    for (const auto& [exec, expected] : {
             Case{"gedit %U", Args{"gedit"}},
             Case{"code --new-window %F", Args{"code", "--new-window"}},
             Case{"app --icon %i --name=%c %k", Args{"app", "--icon", "--name="}},
             Case{"\"/opt/My App/bin/app\" --title \"two words\"",
                  Args{"/opt/My App/bin/app", "--title", "two words"}},
             Case{"printf \"100%%\" 50%%", Args{"printf", "100%", "50%"}},
             Case{R"(sh -c "echo \"\$HOME\" \\ \`x\`")", Args{"sh", "-c", R"(echo "$HOME" \ `x`)"}},
             Case{"app \"\" end", Args{"app", "", "end"}},
             Case{"  spaced   out  ", Args{"spaced", "out"}},
             Case{"app 100%", Args{"app", "100%"}},
             Case{"\"unclosed arg", std::nullopt},
             Case{"%U %f", std::nullopt},
             Case{"", std::nullopt},
         })
        EXPECT_EQ(DesktopEntry::command(exec), expected) << exec;
}

TEST(DesktopEntryTest, ParseReadsTheFirstValuesOfTheDesktopEntryGroupOnly) {
    // The group before [Desktop Entry] and the one after it are ignored. Name[de] is a localized
    // key and not Name. Spaces around "=" are trimmed, "\s" becomes a space, a trailing "\r" is
    // dropped, and the first Exec wins over the second.
    auto entry = DesktopEntry::parse("# comment\n"
                                     "[Desktop Action new]\nExec=wrong --new\n"
                                     "[Desktop Entry]\n"
                                     "Name[de]=Bearbeiter\n"
                                     "Name = Editor\\sPro\n"
                                     "Type=Application\r\n"
                                     "Exec=editor \\\\\\\\server %U\n"
                                     "Exec=second\n"
                                     "Path=/srv/work\n"
                                     "[Other Group]\nHidden=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Editor Pro");
    EXPECT_EQ(entry->type, "Application");
    // The C++ literal puts four backslashes in the file; the string escapes halve them to two.
    EXPECT_EQ(entry->exec, "editor \\\\server %U");
    EXPECT_EQ(entry->path, "/srv/work");
    EXPECT_FALSE(entry->hidden);
    EXPECT_TRUE(entry->isApplication());
    // String escapes first, then the quoting of Exec: four backslashes in the file make one argument "\".
    EXPECT_EQ(DesktopEntry::command("editor \"\\\\\" %U"), (Args{"editor", "\\"}));

    // Without a [Desktop Entry] group there is no entry.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nExec=x\n"));
    // isApplication fails for a Link type, for a hidden entry, and for an application with no
    // Exec.
    EXPECT_FALSE(
        DesktopEntry::parse("[Desktop Entry]\nType=Link\nURL=https://example.org\n")->isApplication());
    EXPECT_FALSE(
        DesktopEntry::parse("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n")->isApplication());
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Application\n")->isApplication());
}

TEST(DesktopEntryTest, FileIDFollowsTheApplicationsFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    for (const auto& [path, expected] : {
             // The ID is the path below the applications folder with "/" turned into "-", so
             // kde/konsole.desktop gives "kde-konsole". ".." is resolved first. Outside such a
             // folder only the file's stem is used. A non-.desktop file or an empty stem gives no
             // ID.
             Case{"/usr/share/applications/org.gnome.Nautilus.desktop", "org.gnome.Nautilus"},
             Case{"/usr/share/applications/kde/konsole.desktop", "kde-konsole"},
             Case{"/home/u/.local/share/applications/../applications/x.y.desktop", "x.y"},
             Case{"/opt/tools/editor.desktop", "editor"},
             Case{"/usr/share/applications/notes.txt", std::nullopt},
             Case{"/usr/share/applications/.desktop", std::nullopt},
         })
        EXPECT_EQ(DesktopEntry::fileID(path), expected) << path;
}

} // namespace
} // namespace pelmora
