#include "core/platform/linux/DesktopEntry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmora::linux_ {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntry, ReadsTheFirstValuesOfTheEntryGroupOnly) {
    auto entry = parseDesktopEntry("# a comment\n"
                                   "[Desktop Action new]\n"
                                   "Exec=wrong --new\n"
                                   "[Desktop Entry]\n"
                                   "Type = Application\n"
                                   "Name[de]=Bearbeiter\n"
                                   "Name=Text\\sEditor\n"
                                   "Name=Second\n"
                                   "Icon=accessories-text-editor\r\n"
                                   "Terminal=true\n"
                                   "Exec=editor \\\\\\\\server %U\n"
                                   "Exec=second\n"
                                   "Path=/srv/work\n"
                                   "StartupWMClass=Editor\n"
                                   "\n"
                                   "[Desktop Action new-window]\n"
                                   "Exec=editor --new-window\n"
                                   "Hidden=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->icon, "accessories-text-editor");
    EXPECT_EQ(entry->exec, "editor \\\\server %U");
    EXPECT_EQ(entry->path, "/srv/work");
    EXPECT_EQ(entry->startupWMClass, "Editor");
    EXPECT_TRUE(entry->terminal);
    EXPECT_FALSE(entry->hidden);
    EXPECT_TRUE(entry->isApplication());
    EXPECT_FALSE(parseDesktopEntry("[Desktop Action x]\nExec=a\n"));
    EXPECT_EQ(
        keyFileGroup("[Application]\nname=org.foo.Bar\n[Instance]\nname=x\n", "Application")->at("name"),
        "org.foo.Bar");
}

TEST(DesktopEntry, OnlyAVisibleApplicationWithACommandIsAnApplication) {
    struct Case {
        const char* keys;
        bool application;
    };
    const Case cases[] = {
        {"Type=Application\nExec=x\n", true},
        {"Type=Link\nURL=https://example.org\n", false},
        {"Type=Application\nExec=x\nHidden=true\n", false},
        {"Type=Application\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDesktopEntry(std::string("[Desktop Entry]\n") + c.keys)->isApplication(),
                  c.application)
            << c.keys;
}

TEST(DesktopEntry, ShowInListsAndMenus) {
    struct Case {
        const char* keys;
        Args onlyShowIn;
        Args notShowIn;
        bool noDisplay;
    };
    const Case cases[] = {
        {"", {}, {}, false},
        {"OnlyShowIn=KDE;\nNoDisplay=true\n", {"KDE"}, {}, true},
        {"NotShowIn=GNOME;Unity\nNoDisplay=false\n", {}, {"GNOME", "Unity"}, false},
        {"OnlyShowIn=;X-Odd\\;Name;;LXQt;\nOnlyShowIn=Later;\n", {"X-Odd;Name", "LXQt"}, {}, false},
        {"NotShowIn = X\\sY;\nNoDisplay = true \n", {}, {"X Y"}, true},
    };
    for (const auto& c : cases) {
        auto entry = parseDesktopEntry(std::string("[Desktop Entry]\nType=Application\nExec=x\n") + c.keys);
        ASSERT_TRUE(entry) << c.keys;
        EXPECT_EQ(entry->onlyShowIn, c.onlyShowIn) << c.keys;
        EXPECT_EQ(entry->notShowIn, c.notShowIn) << c.keys;
        EXPECT_EQ(entry->noDisplay, c.noDisplay) << c.keys;
    }
}

TEST(DesktopEntry, ShownOnTheFirstDesktopItNames) {
    struct Case {
        const char* keys;
        Args desktops;
        bool shown;
    };
    const Case cases[] = {
        {"", {}, true},
        {"", {"KDE"}, true},
        {"OnlyShowIn=KDE;\n", {}, false},
        {"OnlyShowIn=KDE;\n", {"GNOME"}, false},
        {"OnlyShowIn=KDE;\n", {"KDE"}, true},
        {"OnlyShowIn=KDE;\n", {"X-Cinnamon", "KDE"}, true},
        {"OnlyShowIn=KDE;\n", {"kde"}, false},
        {"NotShowIn=KDE;\n", {}, true},
        {"NotShowIn=KDE;\n", {"KDE"}, false},
        {"NotShowIn=KDE;\n", {"ubuntu", "GNOME"}, true},
        {"OnlyShowIn=GNOME;\nNotShowIn=KDE;\n", {"KDE", "GNOME"}, false},
        {"OnlyShowIn=GNOME;\nNotShowIn=KDE;\n", {"GNOME", "KDE"}, true},
        {"OnlyShowIn=GNOME;\nNotShowIn=KDE;\n", {"XFCE"}, false},
    };
    for (const auto& c : cases) {
        auto entry = parseDesktopEntry(std::string("[Desktop Entry]\n") + c.keys);
        std::string desktops;
        for (const auto& d : c.desktops)
            desktops += d + ":";
        EXPECT_EQ(entry->shownOn(c.desktops), c.shown) << c.keys << desktops;
    }
}

TEST(DesktopEntry, NameInTheLocalesLanguage) {
    testing::TempDir dir;
    auto file = dir.write("org.example.Files.desktop", "# Files\n"
                                                       "[Desktop Action new-window]\n"
                                                       "Name=Wrong: an action before the entry\n"
                                                       "[Desktop Entry]\n"
                                                       "Type=Application\n"
                                                       "Name[de]=Dateien\n"
                                                       "Name=Files\n"
                                                       "Name[pt_BR]=Arquivos\n"
                                                       "Name[sr@latin]=Datoteke\n"
                                                       "Name[sr]=Датотеке\n"
                                                       "GenericName=File Manager\n"
                                                       "[Desktop Action new-window]\n"
                                                       "Name[fr]=Nouvelle fenêtre\n");
    struct Case {
        const char* locale;
        const char* name;
    };
    const Case cases[] = {
        {"en_US", "Files"},          {"de_DE", "Dateien"},  {"de-AT", "Dateien"},
        {"de", "Dateien"},           {"pt_BR", "Arquivos"}, {"pt_PT", "Files"},
        {"sr_RS@latin", "Datoteke"}, {"sr_RS", "Датотеке"}, {"de_DE.UTF-8", "Dateien"},
        {"fr_FR", "Files"},          {"", "Files"},
    };
    for (const auto& c : cases) {
        auto entry = loadDesktopEntry(file.string(), Locale{c.locale});
        ASSERT_TRUE(entry) << c.locale;
        EXPECT_EQ(entry->name, c.name) << c.locale;
    }
}

TEST(DesktopEntry, NameValuesAndMissingNames) {
    testing::TempDir dir;
    struct Case {
        const char* content;
        // None: no entry at all.
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nName = Spaced Out  \n", "Spaced Out"},
        {"[Desktop Entry]\nName=Tab\\there\\sand\\\\slash\n", "Tab\there and\\slash"},
        {"[Desktop Entry]\nName=First\nName=Second\n", "First"},
        {"[Desktop Entry]\r\nName=Written elsewhere\r\n", "Written elsewhere"},
        {"[Desktop Entry]\nName=\nName[en]=English\n", "English"},
        {"[Desktop Entry]\nName=\n", ""},
        {"[Desktop Entry]\nType=Application\n", ""},
        {"Name=Outside any group\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto file = dir.write("entry.desktop", c.content);
        auto entry = loadDesktopEntry(file.string(), Locale{"en_US"});
        EXPECT_EQ(entry ? std::optional(entry->name) : std::nullopt, c.name) << c.content;
    }
    EXPECT_FALSE(loadDesktopEntry((dir / "missing.desktop").string()));
}

// ~/.local/share/applications is writable by every program the user runs: an entry there may be a
// FIFO, which must not block the reader, or far larger than any entry.
TEST(DesktopEntry, OnlyASmallRegularFileLoads) {
    testing::TempDir dir;
    auto fifo = (dir / "fifo.desktop").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(loadDesktopEntry(fifo));

    const std::string entry = "[Desktop Entry]\nType=Application\nName=Big\nExec=big\n";
    auto big = dir.write("big.desktop", entry + std::string(desktopEntryLimit - entry.size(), '#')).string();
    EXPECT_TRUE(loadDesktopEntry(big));
    dir.write("big.desktop", entry + std::string(desktopEntryLimit - entry.size() + 1, '#'));
    EXPECT_FALSE(loadDesktopEntry(big));
}

TEST(DesktopEntry, ExecArgumentsUndoQuotingAndDropFieldCodes) {
    struct Case {
        const char* exec;
        std::optional<Args> args;
    };
    const Case cases[] = {
        {"editor %U", Args{"editor"}},
        {"code --new-window %F", Args{"code", "--new-window"}},
        {R"("/opt/My App/app" --flag %f %i %c %k)", Args{"/opt/My App/app", "--flag"}},
        {R"("/opt/My App/bin/app" --title "two words")", Args{"/opt/My App/bin/app", "--title", "two words"}},
        {"app --icon %i --name=%c %k", Args{"app", "--icon", "--name="}},
        {"app --progress=100%% --name=%c", Args{"app", "--progress=100%", "--name="}},
        {R"(printf "100%%" 50%%)", Args{"printf", "100%", "50%"}},
        {"app 100%", Args{"app", "100%"}},
        {R"(sh -c "echo \"\$HOME\" \\ \`x\`")", Args{"sh", "-c", R"(echo "$HOME" \ `x`)"}},
        {R"(editor "\\" %U)", Args{"editor", "\\"}},
        {R"(app "" end)", Args{"app", "", "end"}},
        {"  spaced   out  ", Args{"spaced", "out"}},
        {R"(app "unterminated)", std::nullopt},
        {"%U %f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execArguments(c.exec), c.args) << c.exec;
}

TEST(DesktopEntry, ExecIsUnescapedAsAValueBeforeItsQuotingIsUndone) {
    struct Case {
        // As written in the file.
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {R"(Exec=sh -c "echo \\"a b\\" \\$HOME \\\\ \\`x\\`")",
         Args{"sh", "-c", "echo \"a b\" $HOME \\ `x`"}},
        {"Exec='single quoted' x\\sy", Args{"single quoted", "x", "y"}},
        {"Exec=a\\\\ b", Args{"a b"}},
    };
    for (const auto& c : cases) {
        auto entry = parseDesktopEntry(std::string("[Desktop Entry]\n") + c.line + "\n");
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(execArguments(entry->exec), c.args) << c.line;
    }
}

TEST(DesktopEntry, ProgramSkipsEnvAndFindsTheOperandAndOptions) {
    struct Case {
        const char* exec;
        const char* program;
        const char* operand;
        Args options;
    };
    const Case cases[] = {
        {"env GDK_BACKEND=x11 MOZ_X=1 /usr/bin/app --new %U", "/usr/bin/app", "", {"--new"}},
        {"/usr/bin/env -u DISPLAY -i LANG=C tool run", "tool", "run", {}},
        {"python3 -O /usr/share/tool/main.py --x", "python3", "/usr/share/tool/main.py", {"-O", "--x"}},
        {"java -jar /opt/x/x.jar", "java", "/opt/x/x.jar", {"-jar"}},
        {"code --new-window %F", "code", "", {"--new-window"}},
        {"mousepad --preferences", "mousepad", "", {"--preferences"}},
        {"app --profile-directory=Default --app-id=abc -- - %f",
         "app",
         "",
         {"--profile-directory=Default", "--app-id=abc"}},
        {"thunar %U", "thunar", "", {}},
    };
    for (const auto& c : cases) {
        auto program = execProgram(c.exec);
        ASSERT_TRUE(program) << c.exec;
        EXPECT_EQ(program->program, c.program) << c.exec;
        EXPECT_EQ(program->operand, c.operand) << c.exec;
        EXPECT_EQ(program->options, c.options) << c.exec;
    }
    EXPECT_FALSE(execProgram("env A=1 B=2"));
    EXPECT_FALSE(execProgram("\"open"));
}

TEST(DesktopEntry, FileIdFollowsTheApplicationsFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"/usr/share/applications/org.gnome.Nautilus.desktop", "org.gnome.Nautilus"},
        {"/usr/share/applications/kde/konsole.desktop", "kde-konsole"},
        {"/home/u/.local/share/applications/../applications/x.y.desktop", "x.y"},
        {"/opt/tools/editor.desktop", "editor"},
        {"/usr/share/applications/notes.txt", std::nullopt},
        {"/usr/share/applications/.desktop", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopFileId(c.path), c.id) << c.path;
}

} // namespace
} // namespace pelmora::linux_
