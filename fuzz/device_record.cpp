#include "core/suggestions/Simulators.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Device records reach libplist only past the guards of the simulator reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pelmora::Simulators::nameInRecord(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
