#include "core/platform/linux/ShellScript.h"

#include <gtest/gtest.h>

namespace pelmora::linux_ {
namespace {

TEST(ShellScript, TheInterpreterLine) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::string>> line;
    };
    const Case cases[] = {
        {"#!/bin/sh\nexec x\n", std::pair{"/bin/sh", ""}},
        {"#! /bin/bash -e\n", std::pair{"/bin/bash", "-e"}},
        {"#!/usr/bin/env python3 -u", std::pair{"/usr/bin/env", "python3 -u"}},
        {"#!\n", std::nullopt},
        {"\x7f"
         "ELF\x02\x01",
         std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto line = shebang(c.text);
        ASSERT_EQ(line.has_value(), c.line.has_value()) << c.text;
        if (line) {
            EXPECT_EQ(line->interpreter, c.line->first) << c.text;
            EXPECT_EQ(line->argument, c.line->second) << c.text;
        }
    }
}

// Launcher scripts as packages ship them, and the words in them that only look like programs.
TEST(ShellScript, TheProgramsAScriptSpellsOut) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> programs;
    };
    // clang-format off
    const Case cases[] = {
        {"Debian's chromium: variables made of variables, exec inside if and else",
         "#!/bin/sh\n"
         "APPNAME=chromium\n"
         "GDB=/usr/bin/gdb\n"
         "LIBDIR=/usr/lib/$APPNAME\n"
         "nosse3=\"\\\n"
         "The hardware lacks sse3.\n"
         "exec /opt/in/a/message\n"
         "For more information, read on\"\n"
         "export CHROME_WRAPPER=\"/usr/bin/$APPNAME\"\n"
         "case \"$1\" in\n"
         "  -g | --debug ) want_debug=1; shift ;;\n"
         "esac\n"
         "if [ $want_debug -eq 1 ] ; then\n"
         "  $GDB \"$LIBDIR/$APPNAME\" -x $tmpfile\n"
         "else\n"
         "  if [ $want_temp_profile -eq 0 ] ; then\n"
         "    exec $LIBDIR/$APPNAME $CHROMIUM_FLAGS \"$@\"\n"
         "  else\n"
         "    $LIBDIR/$APPNAME $CHROMIUM_FLAGS \"$@\"\n"
         "    rm -rf $TEMP_PROFILE\n"
         "  fi\n"
         "fi\n",
         {"/usr/bin/gdb", "/usr/lib/chromium/chromium"}},
        {"quoted, braced and exported",
         "#!/bin/bash\nexport BASE='/opt/My App'\nexec -a myapp \"${BASE}/bin/app\" --flag \"$@\"\n",
         {"/opt/My App/bin/app"}},
        {"a path the script computes",
         "#!/bin/sh\nHERE=$(dirname \"$(readlink -f \"$0\")\")\nexec \"$HERE/app-bin\" \"$@\"\n",
         {}},
        {"a variable given a computed value after a literal one",
         "#!/bin/sh\nDIR=/opt/app\nDIR=`pwd`\nexec $DIR/app\n",
         {}},
        {"the environment's and the arguments' values",
         "#!/bin/sh\nexec \"$HOME/bin/app\" \"$1\"\n$1 --version\n",
         {}},
        {"in comments, messages and arguments",
         "#!/bin/sh\n# exec /opt/commented/app\necho \"exec /opt/printed/app\"\n"
         "test -x /opt/tested/app && exec /opt/real/app ; cat /opt/read/file\n",
         {"/opt/real/app"}},
        {"a case's branch, a temporary assignment and a line continued",
         "#!/bin/sh\ncase x in\n  *) exec /opt/branch/app ;;\nesac\nLANG=C /opt/with/env\n"
         "exec \\\n  /opt/continued/app\n",
         {"/opt/branch/app", "/opt/with/env", "/opt/continued/app"}},
        {"a quote left open", "#!/bin/sh\nexec \"/opt/open/app\n", {}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(scriptPrograms(c.script), c.programs) << c.what;
}

} // namespace
} // namespace pelmora::linux_
