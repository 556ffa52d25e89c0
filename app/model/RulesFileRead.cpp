#include "app/model/RulesFileRead.h"

#include "core/io/Files.h"

namespace pelmora {

namespace {

// Far above any rule list a person keeps; a larger file is not read into memory at all.
constexpr std::size_t rulesFileLimit = 1 << 20;

} // namespace

std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error) {
    return io::readFile(file.native(), rulesFileLimit, io::Overflow::refuse, &error);
}

} // namespace pelmora
