#pragma once

#include "core/rules/Rule.h"

#include <stdexcept>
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

// A well-formed rules file that is not taken: one of a later format version, whose rules this version
// may misread, or one holding a rule with a negative condition, which no rule can have.
class Refused : public std::runtime_error {
public:
    enum class Why { newerVersion, negativeUnusedMinutes, negativeMemoryMB };
    Refused(Why why, std::string rule, std::int64_t value);

    Why why;
    // The rule refused and its value; empty and 0 for a newer version.
    std::string rule;
    std::int64_t value;
};

// The rules in file order. Throws json::Error: the decoder's error for what is not a well-formed
// envelope, Kind::corruptFile for an envelope of another format. Throws Refused for a rules file of a
// later version than encode() writes, or one with a negative condition: no rule of it is taken.
std::vector<Rule> decode(std::string_view bytes);

// The existing rules followed by the incoming ones that are new, each switched on in Log Only. A rule
// with the same target, conditions and action as one already there is a duplicate; one whose id is
// taken gets a fresh id.
std::vector<Rule> merge(const std::vector<Rule>& incoming, std::vector<Rule> existing);

} // namespace pelmora::RuleFile
