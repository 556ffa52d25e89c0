#include "core/platform/linux/DesktopEntry.h"

#include <gtest/gtest.h>

namespace pelmora::linux_ {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopEntry, ReadsTheEntryGroupOnly) {
    auto entry = parseDesktopEntry("# a comment\n"
                                   "[Desktop Entry]\n"
                                   "Type = Application\n"
                                   "Name[de]=Bearbeiter\n"
                                   "Name=Text\\sEditor\n"
                                   "Name=Second\n"
                                   "Icon=accessories-text-editor\r\n"
                                   "Terminal=true\n"
                                   "Exec=editor %F\n"
                                   "\n"
                                   "[Desktop Action new-window]\n"
                                   "Exec=editor --new-window\n"
                                   "Hidden=true\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->icon, "accessories-text-editor");
    EXPECT_EQ(entry->exec, "editor %F");
    EXPECT_TRUE(entry->terminal);
    EXPECT_FALSE(entry->hidden);
    EXPECT_FALSE(parseDesktopEntry("[Desktop Action x]\nExec=a\n"));
    EXPECT_FALSE(parseDesktopEntry(""));
    EXPECT_EQ(
        keyFileGroup("[Application]\nname=org.foo.Bar\n[Instance]\nname=x\n", "Application")->at("name"),
        "org.foo.Bar");
}

TEST(DesktopEntry, ExecArgumentsUndoQuotingAndDropFieldCodes) {
    struct Case {
        // As written in the file, so the value's own escapes are undone first.
        const char* line;
        std::optional<Args> args;
    };
    const Case cases[] = {
        {"Exec=editor %U", Args{"editor"}},
        {R"(Exec="/opt/My App/app" --flag %f %i %c %k)", Args{"/opt/My App/app", "--flag"}},
        {R"(Exec=sh -c "echo \\"a b\\" \\$HOME \\\\ \\`x\\`")",
         Args{"sh", "-c", "echo \"a b\" $HOME \\ `x`"}},
        {"Exec=app --progress=100%% --name=%c", Args{"app", "--progress=100%", "--name=%c"}},
        {"Exec='single quoted' x\\sy", Args{"single quoted", "x", "y"}},
        {"Exec=a\\\\ b", Args{"a b"}},
        {R"(Exec=app "unterminated)", std::nullopt},
        {"Exec=%U %f", std::nullopt},
        {"Exec=", std::nullopt},
    };
    for (const auto& c : cases) {
        auto entry = parseDesktopEntry(std::string("[Desktop Entry]\n") + c.line + "\n");
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(execArguments(entry->exec), c.args) << c.line;
    }
}

TEST(DesktopEntry, ProgramSkipsEnvAndFindsTheOperand) {
    struct Case {
        const char* exec;
        const char* program;
        const char* operand;
    };
    const Case cases[] = {
        {"env GDK_BACKEND=x11 MOZ_X=1 /usr/bin/app --new %U", "/usr/bin/app", ""},
        {"/usr/bin/env -u DISPLAY -i LANG=C tool run", "tool", "run"},
        {"python3 -O /usr/share/tool/main.py --x", "python3", "/usr/share/tool/main.py"},
        {"java -jar /opt/x/x.jar", "java", "/opt/x/x.jar"},
        {"code --new-window %F", "code", ""},
    };
    for (const auto& c : cases) {
        auto program = execProgram(c.exec);
        ASSERT_TRUE(program) << c.exec;
        EXPECT_EQ(program->program, c.program) << c.exec;
        EXPECT_EQ(program->operand, c.operand) << c.exec;
    }
    EXPECT_FALSE(execProgram("env A=1 B=2"));
    EXPECT_FALSE(execProgram("\"open"));
}

} // namespace
} // namespace pelmora::linux_
