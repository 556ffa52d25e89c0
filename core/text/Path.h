#pragma once

#include <string_view>

namespace pelmora::text {

// The text after the last "/", trailing slashes ignored; "/" for a path of slashes only. Points into path.
std::string_view lastPathComponent(std::string_view path);

} // namespace pelmora::text
