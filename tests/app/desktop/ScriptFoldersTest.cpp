/*
 * Tests the cleanup of leftover KWin script folders. ScriptFolders::removeLeft takes this run's
 * folder and the script's name, and removes only sibling folders whose names match the pattern,
 * that are real directories owned by this user, that hold nothing but a non-empty script, and that
 * no running copy holds. The second test points TMPDIR at a temporary folder and checks that
 * building KWinActivations clears an ended run's folder and holds one of its own. TMPDIR is
 * restored afterwards.
 */
#include "app/desktop/ScriptFolders.h"
#include "app/desktop/KWinActivations.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// removeLeft looks for this file name in each candidate folder.
const QString script = QStringLiteral("activations.js");

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Pelmora ends with the compositor on Wayland and leaves its KWin script folder behind: the next run
// removes the folders that ended runs left, and nothing else beside them.
TEST(ScriptFolders, ARunRemovesOnlyTheFoldersThatEndedRunsLeft) {
    TempDir temp;
    const fs::path own = temp.mkdir("Pelmora-Ours01");
    auto held = temp.write("Pelmora-Held01/activations.js", "loaded");
    // While `holding` lives the folder counts as held by a running copy, so removeLeft must keep
    // it.
    auto holding = ScriptFolders::hold(qpath(held));
    ASSERT_TRUE(holding);
    fs::create_symlink(temp.mkdir("elsewhere/Pelmora-Linked"), temp / "Pelmora-Link01");
    temp.write("elsewhere/Pelmora-Linked/activations.js", "loaded");
    temp.write("Pelmora-Other1/activations.js", "loaded");
    // chown to 65534 succeeds only as root. As root the folder becomes another user's and is kept.
    // Otherwise it stays ours and is removed.
    ASSERT_EQ(::chown((temp / "Pelmora-Other1").c_str(), 65534, 65534) == 0, ::getuid() == 0);

    struct Case {
        const char* what;
        fs::path folder;
        bool removed;
    };
    const Case cases[] = {
        {"left by a run that ended", temp.write("Pelmora-Ended1/activations.js", "loaded").parent_path(),
         true},
        {"another left too", temp.write("Pelmora-Ended2/activations.js", "loaded").parent_path(), true},
        {"held by a copy that runs", held.parent_path(), false},
        {"this run's own", own, false},
        {"a starting run's, not yet written", temp.write("Pelmora-Empty1/activations.js", "").parent_path(),
         false},
        {"holding something else too", temp.write("Pelmora-Mixed1/notes.txt", "mine").parent_path(), false},
        {"a link to a folder", temp / "Pelmora-Link01", false},
        {"another program's", temp.write("Other-Ended1/activations.js", "loaded").parent_path(), false},
        {"not named as ours", temp.write("Pelmora-Ended-1/activations.js", "loaded").parent_path(), false},
        {"another user's", temp / "Pelmora-Other1", ::getuid() != 0},
    };
    // Written after the cases, so Mixed1 holds both notes.txt and the script when removeLeft runs.
    temp.write("Pelmora-Mixed1/activations.js", "loaded");

    // Ended1 and Ended2 are removed, plus Other1 when not root: 3, or 2 as root.
    EXPECT_EQ(ScriptFolders::removeLeft(qpath(own), script), ::getuid() == 0 ? 2 : 3);
    // symlink_status counts a removed link as gone without following it.
    for (const auto& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(c.folder)), c.removed) << c.what;
    // Removing the link must not reach the folder it points to.
    EXPECT_TRUE(fs::exists(temp / "elsewhere/Pelmora-Linked/activations.js"));
}

// Where the program names its folder: the source removes what an ended run left, and holds its own.
TEST(ScriptFolders, KWinsSourceClearsWhatAnEndedRunLeft) {
    TempDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temp.str()));
    const std::string prefix = QCoreApplication::applicationName().toStdString() + "-";
    auto left = temp.write(prefix + "Ended1/activations.js", "loaded");
    {
        KWinActivations source(WindowApps({}, nullptr, nullptr), QDBusConnection(QStringLiteral("none")));
        EXPECT_FALSE(fs::exists(left.parent_path()));
        auto ours = QDir(qpath(temp.path())).entryList({QString::fromStdString(prefix) + u'*'}, QDir::Dirs);
        ASSERT_EQ(ours.size(), 1);
        fs::path folder = temp / ours.front().toStdString();
        temp.write(folder.filename().string() + "/activations.js", "loaded");
        // From another run's folder nothing is removed, because the source still holds its own.
        EXPECT_EQ(ScriptFolders::removeLeft(qpath(temp / (prefix + "Asking")), script), 0)
            << "held while it runs";
    }
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
}

} // namespace
} // namespace pelmora
