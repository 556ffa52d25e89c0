#pragma once

#include "core/rules/Rule.h"

#include <string>
#include <string_view>
#include <vector>

// The file rules are exported to, imported from and backed up in: an envelope holding the rules.
namespace pelmora::RuleFile {

inline constexpr std::string_view fileExtension = "pelmorarules";
// The MIME type rules files are declared under.
inline constexpr std::string_view typeIdentifier = "application/x-pelmora-rules";

// The file's bytes: pretty-printed, keys sorted. Throws json::Error.
std::string encode(const std::vector<Rule>& rules);

// The rules in file order. Throws json::Error: the decoder's error for what is not a well-formed
// envelope, Kind::corruptFile for an envelope of another format.
std::vector<Rule> decode(std::string_view bytes);

// The existing rules followed by the incoming ones that are new, each switched on in Log Only. A rule
// with the same target, conditions and action as one already there is a duplicate; one whose id is
// taken gets a fresh id.
std::vector<Rule> merge(const std::vector<Rule>& incoming, std::vector<Rule> existing);

} // namespace pelmora::RuleFile
