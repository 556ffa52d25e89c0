/*
 * These tests check the autostart entry that turns Pelmora's start at login on and off. They cover
 * how the program path is quoted into Exec, that the entry passes desktop-file-validate, and that
 * enabling writes a single file which disabling removes. They check that Hidden or
 * X-GNOME-Autostart-enabled set to false in the [Desktop Entry] group reads as off. They check
 * that a FIFO or a 2 GiB file at the entry's path reads as no entry without blocking, and that a
 * failed write reports the folder's path.
 */
#include "app/desktop/AutostartLoginItem.h"
#include "app/support/Child.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(AutostartLoginItem, TheProgramPathIsOneQuotedArgumentOfExec) {
    struct Case {
        QString path;
        QString exec;
    };
    // Quoting escapes " ` $ \ with a backslash; the entry's string rules then double every backslash,
    // and a field code's % is doubled.
    for (const auto& c : std::vector<Case>{
             {"/usr/bin/pelmora", R"("/usr/bin/pelmora")"},
             {"/home/me/My Apps/pelmora", R"("/home/me/My Apps/pelmora")"},
             {R"(/opt/a"b/pelmora)", R"("/opt/a\\"b/pelmora")"},
             {"/opt/$HOME/`x`/pelmora", R"("/opt/\\$HOME/\\`x\\`/pelmora")"},
             {R"(/opt/back\slash/pelmora)", R"("/opt/back\\\\slash/pelmora")"},
             {"/opt/100%/pelmora", R"("/opt/100%%/pelmora")"},
         })
        EXPECT_EQ(AutostartLoginItem::execArgument(c.path), c.exec) << c.path.toStdString();
}

TEST(AutostartLoginItem, TheEntryIsAValidDesktopEntry) {
    if (!findProgram("desktop-file-validate"))
        GTEST_SKIP() << "needs desktop-file-validate";
    TempDir folder;
    // The second path holds a quote, a $, a space and a %, so every escape meets a real validator.
    for (QString program : {"/usr/bin/pelmora", "/home/me/odd \"$dir\"/100%/pelmora"}) {
        auto file =
            folder.write("org.pelmora.Pelmora.desktop", AutostartLoginItem::entry(program).toStdString());
        // The path is passed as $0 so the shell never parses it; stderr is merged, so only silent
        // validation with exit status 0 yields exactly "status=0\n".
        auto output = run({"sh", "-c", "desktop-file-validate \"$0\" 2>&1; echo status=$?", file.string()});
        ASSERT_TRUE(output);
        EXPECT_EQ(*output, "status=0\n") << program.toStdString();
    }
}

TEST(AutostartLoginItem, OnWritesTheEntryOffRemovesIt) {
    TempDir home;
    // The autostart folder does not exist yet; enabling must create it.
    AutostartLoginItem item(home / ".config/autostart", "/usr/bin/pelmora");
    EXPECT_FALSE(item.enabled());
    // Switching off with no entry present is not an error.
    EXPECT_EQ(item.setEnabled(false), std::nullopt);

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
    EXPECT_EQ(item.file(), home / ".config/autostart/org.pelmora.Pelmora.desktop");
    EXPECT_EQ(readFile(item.file()), AutostartLoginItem::entry("/usr/bin/pelmora").toStdString());
    // Nothing but the entry is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / ".config/autostart"), fs::directory_iterator()), 1);

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(fs::exists(item.file()));
}

TEST(AutostartLoginItem, AnEntryTheDesktopSwitchedOffReadsAsOff) {
    TempDir home;
    // Here the entry lives directly in the temporary folder.
    AutostartLoginItem item(home.path(), "/usr/bin/pelmora");
    struct Case {
        const char* extra;
        bool enabled;
    };
    // Only keys of the [Desktop Entry] group count: Hidden=true under a [Desktop Action x] group
    // leaves the entry on.
    for (const auto& c : std::vector<Case>{{"", true},
                                           {"Hidden=true\n", false},
                                           {"Hidden=false\n", true},
                                           {"X-GNOME-Autostart-enabled=false\n", false},
                                           {"X-GNOME-Autostart-enabled=true\n", true},
                                           {"[Desktop Action x]\nHidden=true\n", true}}) {
        // Each write replaces the file, so the cases do not accumulate.
        home.write("org.pelmora.Pelmora.desktop",
                   "[Desktop Entry]\nType=Application\nName=Pelmora\n" + std::string(c.extra));
        EXPECT_EQ(item.enabled(), c.enabled) << c.extra;
    }
}

// Opening Settings reads the entry: a FIFO there froze the program, a huge file filled its memory.
TEST(AutostartLoginItem, AFifoOrAHugeFileIsReadAsNoEntryAtOnce) {
    TempDir home;
    AutostartLoginItem item(home.path(), "/usr/bin/pelmora");
    // A FIFO at the entry's path: enabled() must return false without blocking on an open that no
    // writer would ever complete.
    ASSERT_EQ(::mkfifo(item.file().c_str(), 0600), 0);
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    // symlink_status looks at the path itself without opening it, so the check cannot block on a
    // FIFO.
    EXPECT_FALSE(fs::exists(fs::symlink_status(item.file())));

    // Sparse: two gigabytes that take no room on disk, read as a whole by the former reader.
    home.write("org.pelmora.Pelmora.desktop", "[Desktop Entry]\nType=Application\nName=Pelmora\n");
    // 2ull << 30 is 2147483648 bytes; extending the file leaves a hole, so the disk holds almost
    // nothing. Enabling then replaces it with a normal entry.
    fs::resize_file(item.file(), 2ull << 30);
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
}

TEST(AutostartLoginItem, AFailureGivesItsReason) {
    TempDir home;
    // A regular file named autostart stands where the folder must be created, so writing the entry
    // fails.
    home.write("autostart", "a file where the folder should be");
    AutostartLoginItem item(home / "autostart", "/usr/bin/pelmora");
    auto error = item.setEnabled(true);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find((home / "autostart").string()), std::string::npos) << *error;
    EXPECT_FALSE(item.enabled());
}

} // namespace
} // namespace pelmora
