#pragma once

#include <QFont>

// The text styles of the Projects section that no other view shares.
namespace pelmora::ProjectsLook {

// Commands: a fixed-pitch font one step below the base size.
QFont monospacedCallout(const QFont& base);

} // namespace pelmora::ProjectsLook
