#pragma once

#include <string_view>
#include <vector>

namespace pelmora::text {

// The pieces between separators, empty pieces dropped. They point into text.
std::vector<std::string_view> split(std::string_view text, char separator);

} // namespace pelmora::text
