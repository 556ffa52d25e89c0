#pragma once

#include "core/store/RuleFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelmora {

// The bytes of a rules file: a regular file of at most a mebibyte, opened without waiting so that a
// pipe cannot hold the main thread. None, with the reason, for anything else.
std::optional<std::string> readRulesFile(const std::filesystem::path& file, std::error_code& error);

// Why a file could not be read, as the end of a sentence: "permission denied", "file too large".
std::string readFailure(std::error_code error);

// Why a rules file was refused, as the end of a sentence: "it was written by a newer Pelmora".
std::string refusalReason(const RuleFile::Refused& refused);

} // namespace pelmora
