#pragma once

#include <QDir>
#include <QStringList>

namespace pelmora {

// What the command line asks of the program beyond its settings.
namespace LaunchArguments {

// The files to open, as absolute paths in their order. The first argument is the program; "-key value"
// pairs are settings for this run, whatever the key, and are left out with their value.
QStringList files(const QStringList& arguments, const QDir& workingFolder);

// The keys of the "-key value" settings for this run, without their dash, in their order.
QStringList settings(const QStringList& arguments);

} // namespace LaunchArguments

} // namespace pelmora
