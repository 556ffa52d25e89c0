#include "core/store/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reading any text and writing back what was read: the writers recurse once per level.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto value = pelmora::json::parse(text);
        pelmora::json::compact(value);
        pelmora::json::pretty(value);
    } catch (const pelmora::json::Error&) {
    }
    return 0;
}
