#pragma once

namespace pelmora {

// Whether the display server that Qt is going to use can be reached. Asked before Qt starts: without
// one, Qt aborts with a message that blames the installation.
bool graphicalSessionReachable();

} // namespace pelmora
