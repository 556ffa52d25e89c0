#include "core/platform/linux/DesktopEntry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Entries are anybody's to write: ~/.local/share/applications is open to every program the user runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora::linux_;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto entry = parseDesktopEntry(text, pelmora::Locale{"de_DE@euro"})) {
        execArguments(entry->exec);
        execProgram(entry->exec);
    }
    keyFileGroup(text, "Application");
    execProgram(text);
    desktopFileId(std::string(text));
    return 0;
}
