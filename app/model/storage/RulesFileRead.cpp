#include "app/model/storage/RulesFileRead.h"

#include "core/io/Files.h"

#include <cctype>

namespace pelmora {

namespace {

// Far above any rule list a person keeps; a larger file is not read into memory at all.
constexpr std::size_t rulesFileLimit = 1 << 20;

} // namespace

std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error) {
    return io::readFile(file.native(), rulesFileLimit, io::Overflow::refuse, &error);
}

std::string readFailure(std::error_code error) {
    // What the reader gives for a FIFO, a device or a socket.
    if (error == std::errc::invalid_argument)
        return "not a regular file";
    std::string reason = error.message();
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::string refusalReason(const RuleFile::Refused& refused) {
    using Why = RuleFile::Refused::Why;
    if (refused.why == Why::newerVersion)
        return "it was written by a newer Pelmora";
    std::string value = std::to_string(refused.value);
    std::string what =
        refused.why == Why::negativeMemoryMB
            ? "a negative memory limit (" + value + " MB)"
            : "a negative unused time (" + value + (refused.value == -1 ? " minute)" : " minutes)");
    return "the rule \"" + refused.rule + "\" has " + what;
}

} // namespace pelmora
