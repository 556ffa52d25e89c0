#pragma once

#include "core/claude/ClaudeWorker.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reads the roster that Claude Code keeps of its running sessions; never writes its files.
namespace pelmora::ClaudeRoster {

// The sessions in "<home>/.claude/daemon/roster.json"; an empty list when the file is missing, unreadable
// or malformed in any part. The order carries no meaning.
std::vector<ClaudeWorker> load(const std::string& home);

// Decodes roster bytes, asking `hasPrompt` with each session's short id. Throws json::Error when the
// roster is malformed, including a short id that is not a plain folder name ("/" in it, "." or "..").
std::vector<ClaudeWorker> parse(std::string_view data,
                                const std::function<bool(const std::string&)>& hasPrompt);

} // namespace pelmora::ClaudeRoster
