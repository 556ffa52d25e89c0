/*
 * Checks desktopEntryName, which reads the Name of a desktop file's [Desktop Entry] group and
 * returns the variant that best fits a Locale, or nullopt when the file gives no usable name. Each
 * test writes its files into a TempDir and streams the failing locale or content into the message.
 */
#include "app/model/DesktopEntry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(DesktopEntry, NameInTheLocalesLanguage) {
    testing::TempDir dir;
    // Action groups sit both before and after the entry, so a Name from any other group must be
    // ignored: Name[fr] exists only in an action, so fr_FR falls back to the plain Name.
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
    // de-AT and de_DE.UTF-8 still reach Name[de], so neither the separator nor an encoding blocks
    // a match; sr_RS@latin prefers the @latin variant over Name[sr]; pt_PT does not borrow pt_BR's
    // name.
    const Case cases[] = {
        {"en_US", "Files"},          {"de_DE", "Dateien"},  {"de-AT", "Dateien"},
        {"de", "Dateien"},           {"pt_BR", "Arquivos"}, {"pt_PT", "Files"},
        {"sr_RS@latin", "Datoteke"}, {"sr_RS", "Датотеке"}, {"de_DE.UTF-8", "Dateien"},
        {"fr_FR", "Files"},          {"", "Files"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopEntryName(file.string(), Locale{c.locale}), c.name) << c.locale;
}

TEST(DesktopEntry, ValuesAndMissingNames) {
    testing::TempDir dir;
    struct Case {
        const char* content;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nName = Spaced Out  \n", "Spaced Out"},
        {"[Desktop Entry]\nName=Tab\\there\\sand\\\\slash\n", "Tab\there and\\slash"},
        {"[Desktop Entry]\nName=First\nName=Second\n", "First"},
        {"[Desktop Entry]\r\nName=Written elsewhere\r\n", "Written elsewhere"},
        {"[Desktop Entry]\nName=\nName[en]=English\n", "English"},
        {"[Desktop Entry]\nName=\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\n", std::nullopt},
        {"Name=Outside any group\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto file = dir.write("entry.desktop", c.content);
        EXPECT_EQ(desktopEntryName(file.string(), Locale{"en_US"}), c.name) << c.content;
    }
    // A path with no file also gives nullopt.
    EXPECT_EQ(desktopEntryName((dir / "missing.desktop").string(), Locale{"en_US"}), std::nullopt);
}

} // namespace
} // namespace pelmora
