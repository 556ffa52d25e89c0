#pragma once

#include <QDir>
#include <QStringList>

#include <optional>

namespace pelmora {

// What the command line asks of the program beyond its settings.
namespace LaunchArguments {

// The files to open, as absolute paths in their order. The first argument is the program; "-key value"
// pairs are settings for this run, whatever the key, and are left out with their value.
QStringList files(const QStringList& arguments, const QDir& workingFolder);

// The keys of the "-key value" settings for this run, without their dash, in their order.
QStringList settings(const QStringList& arguments);

// The value of the setting `key` for this run, the last one given; none when it is not given.
std::optional<QString> value(const QStringList& arguments, const QString& key);

// What is asked of the program itself rather than of Pelmora: answered at once, without a display and
// without reaching a copy that runs.
enum class Request { run, help, version };
// The first of --help (or -h) and --version that stands where a key would; `run` without either.
Request request(const QStringList& arguments);
// What --help prints.
QString usage();

} // namespace LaunchArguments

} // namespace pelmora
