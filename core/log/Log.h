#pragma once

#include <functional>
#include <string_view>

// How the core tells of a failure it has nobody to return it to (a line the store could not append).
// The core has no logging of its own: the program installs a sink that hands the reports to its own.
namespace pelmora::log {

using Sink = std::function<void(std::string_view message)>;

// Replaces the sink and returns the one before. Without one, reports go to standard error.
Sink setSink(Sink sink);

// Safe from any thread.
void warning(std::string_view message);

} // namespace pelmora::log
