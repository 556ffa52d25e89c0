/*
 * Feeds any bytes to the roster parser as text, with a predicate accepting ids of even length;
 * JSON errors are expected, and any other exception escapes to the fuzzer.
 */
#include "core/claude/ClaudeRoster.h"
#include "core/store/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        pelmora::ClaudeRoster::parse(text, [](const std::string& id) { return id.size() % 2 == 0; });
    } catch (const pelmora::json::Error&) {
    }
    return 0;
}
