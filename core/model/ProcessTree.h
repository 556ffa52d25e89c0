#pragma once

#include "core/model/ProcRow.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelmora {

// The parent links among the rows of one sample, indexed once. It points into the rows, which must
// outlive it unchanged. Parent links may form loops; no walk here follows one twice.
class ProcessTree {
public:
    explicit ProcessTree(std::span<const ProcRow> rows);

    // The first row with this pid, or null.
    const ProcRow* row(std::int32_t pid) const;
    // The rows whose parent is this pid, in row order.
    std::span<const ProcRow* const> children(std::int32_t pid) const;

    // Every descendant of root, each once and never root itself, depth-first with a stack: all of
    // root's children first, then the descendants of the last child, and so on.
    std::vector<std::int32_t> descendants(std::int32_t root) const;

    // Root's row, then breadth-first in row order everything under it, except a child whose pid `stop`
    // holds, together with everything under that child. Empty when root has no row.
    std::vector<const ProcRow*> subtree(std::int32_t root,
                                        const std::unordered_set<std::int32_t>& stop) const;

private:
    std::unordered_map<std::int32_t, const ProcRow*> m_rows;
    std::unordered_map<std::int32_t, std::vector<const ProcRow*>> m_children;
};

} // namespace pelmora
