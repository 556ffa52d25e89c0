#pragma once

#include "app/model/processes/Grouping.h"
#include "app/model/processes/LineContext.h"
#include "app/model/text/UserLocale.h"
#include "core/model/ProcRow.h"
#include "core/model/ProcessTarget.h"
#include "core/store/Date.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// One key of a table's sort order: a property of the line and a direction. Forward is ascending.
struct LineComparator {
    enum class Key { title, memory, inRAM, compressed, cpu, unusedSince, age };
    Key key = Key::memory;
    bool reverse = false;

    bool operator==(const LineComparator&) const = default;
};

// A row of every process list: one process (a leaf) or a group carrying the sums of its children.
// Ids are stored by the history, so their forms ("pid:", bundle path, "cmd:", "claude:", "project:",
// "other") must not change.
struct Line {
    std::string id;
    std::string title;
    std::optional<std::string> detail;
    std::optional<std::string> bundlePath;
    std::vector<std::int32_t> pids;
    // The start time of each of pids, in their order: with the pid, the process the line was built from.
    std::vector<Date> starts;
    std::uint64_t memory = 0;
    std::uint64_t inRAM = 0;
    std::uint64_t compressed = 0;
    std::uint64_t swapIns = 0;
    double cpu = 0;
    Date unusedSince;
    std::optional<Date> started;
    // Absent for a single process; present, maybe empty, for a group.
    std::optional<std::vector<Line>> children;

    // A group: pids and their starts, sums (held at the largest value rather than wrapping), the latest
    // unusedSince (distant past without children) and the earliest start come from the children.
    static Line group(std::string id, std::string title, std::optional<std::string> detail,
                      std::optional<std::string> bundlePath, std::vector<Line> children);

    // The processes of the line as they were when it was built, so that acting on it later never hits a
    // process that took over one of its pids. None when the start times do not match the pids one to
    // one (a line made by hand).
    std::vector<ProcessTarget> targets() const;

    // started, or the distant future for a line without one, so that those sort after every other.
    Date age() const;

    // This line or the first line below it, depth first, with that id.
    const Line* find(std::string_view id) const;

    // A copy whose children, to any depth, are in that order; ties keep their order. Titles go in the
    // context's order.
    Line sorted(const std::vector<LineComparator>& order, const LineContext& context) const;
    // The lines in that order, each with its children sorted the same way.
    static std::vector<Line> sorted(std::vector<Line> lines, const std::vector<LineComparator>& order,
                                    const LineContext& context);

    // The lines of one sample: groups in order of their first row, children in row order. ratio is the
    // machine's compression ratio of the same sample; the context names apps and home folder paths.
    static std::vector<Line> build(const std::vector<ProcRow>& rows, Grouping grouping, double ratio,
                                   const LineContext& context);

    static std::string processName(const ProcSample& sample);
    // What the row belongs to: its Claude session, else its project (home folder as "~"), else its app.
    static std::optional<std::string> owner(const ProcRow& row, const LineContext& context);

    // The lines, largest memory first; lines of equal memory keep their order.
    static std::vector<const Line*> largestFirst(std::vector<const Line*> lines);
    static std::vector<const Line*> largestFirst(const std::vector<Line>& lines);
    // The lines with those ids found in the top-level lines or below them, largest memory first, as
    // pointers into `lines`.
    static std::vector<const Line*> selectedIn(const std::set<std::string>& ids,
                                               const std::vector<Line>& lines);
    // The same lines, copied.
    static std::vector<Line> selected(const std::set<std::string>& ids, const std::vector<Line>& lines);
    // "Force quit A, B, and C?" or "Force quit A, B and 2 more?".
    static std::string forceQuitQuestion(const std::vector<Line>& lines, const Locale& locale = userLocale());

    // Equal lines hash alike; a cpu of -0 hashes like 0.
    std::size_t hash() const;

    bool operator==(const Line&) const = default;
};

} // namespace pelmora

template <>
struct std::hash<pelmora::Line> {
    std::size_t operator()(const pelmora::Line& line) const { return line.hash(); }
};
