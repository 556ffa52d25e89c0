#include "core/text/Path.h"

namespace pelmora::text {

std::string_view lastPathComponent(std::string_view path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return path.substr(0, 1);
    path = path.substr(0, end + 1);
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace pelmora::text
