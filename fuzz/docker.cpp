/*
 * Parses any bytes as docker's listing, then matches whatever containers came out against a fixed
 * project folder.
 */
#include "core/projects/Docker.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The lines "docker ps --format {{json .}}" prints.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto containers = pelmora::Docker::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    pelmora::Docker::containers(containers, "/home/me/site");
    return 0;
}
