/*
 * Hands all input but its first byte to one group of /proc and /sys text parsers, with the first
 * byte modulo 5 choosing the group; every result is discarded.
 */
#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/Files.h"
#include "core/system/ProcessReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The small parsers of /proc and /sys text; the first byte picks one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora;
    // Empty input has no selector byte.
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // For example, a first byte of 7 gives 7 % 5 = 2, the argument and environment parsers.
    switch (data[0] % 5) {
    case 0:
        if (auto placement = linux_::parseCgroup(text)) {
            placement->isUserService();
            placement->isDesktopInfrastructure();
        }
        break;
    case 1:
        linux_::parseCpuList(text);
        break;
    case 2:
        parseProcArgs(text);
        parseProcEnv(text);
        break;
    case 3:
        linux_::kilobytes(text, "VmSwap");
        linux_::counter(text, "pswpin");
        break;
    default:
        linux_::parseNumber(text, 16);
        linux_::fields(text);
        break;
    }
    return 0;
}
