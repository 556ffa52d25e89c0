#include "app/demo/Demo.h"

namespace pelmora::Demo {

State state(Date now, const std::filesystem::path&, std::uint32_t) {
    State world;
    world.snapshot = Snapshot::empty(now);
    return world;
}

} // namespace pelmora::Demo
