/*
 * Checks the packaging files under PELMORA_PACKAGING with the desktop's own tools. The desktop
 * entry must pass desktop-file-validate and open rules files, and the shared MIME declaration must
 * give rules files a type of their own. Each test skips itself when a tool it runs is not
 * installed.
 */
#include "app/support/Child.h"
#include "core/store/RuleFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const fs::path packaging = PELMORA_PACKAGING;

TEST(Packaging, TheDesktopEntryIsValidAndOpensRulesFiles) {
    if (!findProgram("desktop-file-validate"))
        GTEST_SKIP() << "needs desktop-file-validate";
    auto entry = packaging / "org.pelmora.Pelmora.desktop";
    // The shell merges the validator's messages into the output and then appends its exit status.
    // A failure therefore shows the messages in the assertion. The path is passed as $0, so spaces
    // in it stay one argument.
    auto output = run({"sh", "-c", "desktop-file-validate \"$0\" 2>&1; echo status=$?", entry.string()});
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "status=0\n");

    std::string text = readFile(entry);
    // %F hands every chosen file over as its own argument, so several rules files can be opened at
    // once.
    EXPECT_NE(text.find("\nExec=pelmora %F\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=" + std::string(RuleFile::typeIdentifier) + ";\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=org.pelmora.Pelmora\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(packaging / "icons/hicolor/scalable/apps/org.pelmora.Pelmora.svg"));
}

TEST(Packaging, RulesFilesAreAKindOfJsonOfTheirOwn) {
    if (auto missing = missingPrograms({"update-mime-database"}); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    TempDir data;
    fs::create_directories(data / "mime/packages");
    fs::copy_file(packaging / "org.pelmora.Pelmora.xml", data / "mime/packages/org.pelmora.Pelmora.xml");
    // The copied declaration is compiled into a private database inside the temporary folder, and
    // the system database is not touched.
    ASSERT_TRUE(run({"update-mime-database", (data / "mime").string()}));

    auto rules = data.write("Shared Rules.pelmorarules", RuleFile::encode({}));
    auto json = data.write("plain.json", "{}");
    const std::string ours(RuleFile::typeIdentifier);
    auto mimeType = [](const std::vector<std::string>& files, const TempDir& dataHome) {
        std::vector<std::string> argv{PELMORA_TEST_MIME};
        argv.insert(argv.end(), files.begin(), files.end());
        // Only the database folders of the test: the user's own must not decide.
        std::vector<std::string> environment{"XDG_DATA_DIRS=/usr/share"};
        environment.push_back("XDG_DATA_HOME=" + dataHome.str());
        return run(argv, environment).value_or("(failed)");
    };
    // The output has one line per file, in argument order. The rules file reports the program's
    // own type and the plain file reports application/json, although both hold JSON.
    EXPECT_EQ(mimeType({rules.string(), json.string()}, data), ours + " json\napplication/json json\n");

    // Without the declaration the same file is plain JSON, so the check above is the declaration's.
    TempDir empty;
    // With an empty data home only the system folders answer, so the first check proves that the
    // declaration decided the type.
    EXPECT_NE(mimeType({rules.string()}, empty), ours + " json\n");
}

} // namespace
} // namespace pelmora
