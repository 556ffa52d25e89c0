#pragma once

#include "core/platform/linux/Backend.h"

#include <optional>
#include <string>
#include <vector>

// This process's environment, read in one place so that nothing else depends on it unseen.
namespace pelmora::linux_::environment {

// The variable's value; none when it is unset.
std::optional<std::string> value(const char* name);
// Every variable as NAME=value, in the order the process holds them.
std::vector<std::string> all();
// The user's home folder: $HOME when set and not empty, else the password database's, else "/".
std::string home();

} // namespace pelmora::linux_::environment
