#pragma once

#include <string>
#include <string_view>

// Small text operations with the platform's meaning, on UTF-8.
namespace pelmora::text {

// Unicode's default full lower-case mapping, the same in every locale.
std::string lowercased(std::string_view text);

// Without blanks at either end: spaces of every kind and tabs, but not line breaks.
std::string_view trimmingBlanks(std::string_view text);

// Without ASCII white space at either end (blanks, tabs, line breaks, \v and \f): for the plain text of
// files and tools, where nothing else counts as space.
std::string_view trimmed(std::string_view text);

// The part after the last "/", a trailing "/" ignored ("/a/b/" gives "b"); "/" stays "/".
std::string_view lastPathComponent(std::string_view path);

// A file name without its last "." and what follows; unchanged when it has no ".".
std::string_view deletingPathExtension(std::string_view name);

// A path inside the home folder written from "~"; unchanged outside it, or without a home ("" or "/").
// Only whole folder names count: /home/meg is not inside /home/me.
std::string homeForm(std::string_view path, std::string_view home);

} // namespace pelmora::text
