#pragma once

#include <string_view>
#include <vector>

namespace pelmora::text {

// The pieces between separators, empty ones included; a last piece without its separator counts too,
// but a separator at the very end starts no piece. They point into text.
std::vector<std::string_view> split(std::string_view text, char separator);

} // namespace pelmora::text
