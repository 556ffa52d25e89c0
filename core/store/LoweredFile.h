#pragma once

#include "core/system/Lowered.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>

// lowered.json in the store folder: the processes this system lowered, so that a start after a crash
// can give them their priority back.
namespace pelmora::LoweredFile {

// The entries of the file; empty when it is missing or does not decode as a whole.
std::map<std::int32_t, Lowered> load(const std::filesystem::path& directory);
// Replaces the file atomically, readable by its owner only; why it could not be written, empty when it
// was.
std::error_code save(const std::filesystem::path& directory, const std::map<std::int32_t, Lowered>& lowered);

} // namespace pelmora::LoweredFile
