#include "app/demo/Demo.h"

namespace pelmora::Demo {

State state(Date now) {
    State world;
    world.snapshot = Snapshot::empty(now);
    return world;
}

} // namespace pelmora::Demo
