#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelmora {

// The bytes of a rules file: a regular file of at most a mebibyte, opened without waiting so that a
// pipe cannot hold the main thread. None, with the reason, for anything else.
std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error);

} // namespace pelmora
