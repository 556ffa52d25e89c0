#pragma once

#include "core/platform/linux/Backend.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::linux_ {

// The "#!" line of a script: the program the kernel runs it with, and the one argument written after it
// ("" for none). None when the text is no script.
struct Shebang {
    std::string interpreter;
    std::string argument;
};
std::optional<Shebang> shebang(std::string_view text);

// The programs a shell script runs or hands its process over to (exec) by their absolute paths, where
// the script spells them out: in literal words and in variables it gave literal values before. A
// program named through anything else (a command's output, the script's arguments, the environment) is
// left out, as is every word the script only prints, compares or passes on.
std::vector<std::string> scriptPrograms(std::string_view script);

} // namespace pelmora::linux_
