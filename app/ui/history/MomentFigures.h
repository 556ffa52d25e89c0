#pragma once

#include "app/model/activity/ActivityAround.h"
#include "core/history/Grower.h"
#include "core/history/Moment.h"
#include "core/store/ActivityEntry.h"
#include "core/store/Date.h"
#include "core/system/CPULoad.h"
#include "core/system/SystemMemory.h"
#include "core/text/Locale.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// What a moment does not record of the machine, as its latest sample tells: whether it has two kinds of
// core and any swap at all, judged as the panel's blocks judge them, and whether it holds memory
// compressed right now.
struct MachineTraits {
    bool coreKinds = false;
    bool swap = false;
    bool compressed = false;

    static MachineTraits of(const SystemMemory& memory, const CPULoad& cpu);
};

// The texts and lists that explain one moment of the history: its heading and sentence, the largest
// holders then, what grew most in the quarter of an hour before, and the rules that acted around it.
struct MomentFigures {
    struct HolderRow {
        Holder holder;
        std::string value;
        bool operator==(const HolderRow&) const = default;
    };
    struct RuleRow {
        Uuid id;
        std::string text;
        std::string time;
        bool operator==(const RuleRow&) const = default;
    };

    std::string heading;
    std::string sentence;
    // What the memory and the CPU chart read out of this moment, the one their focus line marks.
    std::string memoryValue;
    std::string cpuValue;
    // Only for a moment picked in the charts.
    bool showsHint = false;
    std::vector<HolderRow> largest;
    std::vector<HolderRow> grew;
    std::string grewEmpty;
    // The newest rule actions around the moment, and "and 812 more" when there are more; none while the
    // log is read.
    std::vector<RuleRow> rules;
    std::string moreRules;

    static constexpr std::size_t largestCount = 8;
    static constexpr int grewCount = 5;

    // `all` is the whole history, oldest first; the rule actions are set apart (withRules). The zone
    // names the time zone times are told in, empty for the session's.
    static MomentFigures of(const Moment& moment, const std::vector<Moment>& all, bool isLatest,
                            const MachineTraits& machine, const Locale& locale, const std::string& zone = {});
    // The same with the rule actions around it; a row already made for an entry is taken from `made`.
    void withRules(const std::optional<ActivityAround>& around, const Locale& locale,
                   const std::string& zone = {}, const std::vector<RuleRow>& made = {});

    bool operator==(const MomentFigures&) const = default;

    // The moment to compare with: of those at least 10 minutes before `at`, the nearest to 15 minutes
    // before, the first of two as near. None when no moment is that old.
    static std::optional<std::size_t> comparison(const std::vector<Moment>& all, Date at);
    // Up to five holders that grew by 50 MiB or more since the comparison moment, most first; none
    // without one.
    static std::vector<Grower> growers(const std::vector<Moment>& all, const Moment& moment);
    // The moment's largest holders, in their recorded order among equals.
    static std::vector<Holder> largestHolders(const Moment& moment);
    // "Normal", "Elevated" or "Critical".
    static std::string pressureName(std::int64_t raw);
    // Names the busy efficiency cores only on a machine with two kinds, and says "no swap" on one
    // without swap where the moment had none in use.
    static std::string sentenceOf(const Moment& moment, const MachineTraits& machine, const Locale& locale);
};

} // namespace pelmora
