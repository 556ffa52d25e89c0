#include "core/model/ProcessTree.h"

namespace pelmora {

ProcessTree::ProcessTree(std::span<const ProcRow> rows) {
    m_rows.reserve(rows.size());
    for (const auto& row : rows) {
        m_rows.emplace(row.sample.pid, &row);
        m_children[row.sample.ppid].push_back(&row);
    }
}

const ProcRow* ProcessTree::row(std::int32_t pid) const {
    auto it = m_rows.find(pid);
    return it == m_rows.end() ? nullptr : it->second;
}

std::span<const ProcRow* const> ProcessTree::children(std::int32_t pid) const {
    auto it = m_children.find(pid);
    if (it == m_children.end())
        return {};
    return it->second;
}

std::vector<std::int32_t> ProcessTree::descendants(std::int32_t root) const {
    std::vector<std::int32_t> result;
    std::unordered_set<std::int32_t> visited{root};
    std::vector<std::int32_t> stack{root};
    while (!stack.empty()) {
        auto pid = stack.back();
        stack.pop_back();
        for (const auto* child : children(pid)) {
            if (visited.insert(child->sample.pid).second) {
                result.push_back(child->sample.pid);
                stack.push_back(child->sample.pid);
            }
        }
    }
    return result;
}

std::vector<const ProcRow*> ProcessTree::subtree(std::int32_t root,
                                                 const std::unordered_set<std::int32_t>& stop) const {
    std::vector<const ProcRow*> members;
    const auto* first = row(root);
    if (!first)
        return members;
    members.push_back(first);
    // Two rows sharing a pid could otherwise lead the walk round in a circle.
    std::unordered_set<std::int32_t> visited{root};
    for (std::size_t i = 0; i < members.size(); ++i)
        for (const auto* child : children(members[i]->sample.pid))
            if (!stop.contains(child->sample.pid) && visited.insert(child->sample.pid).second)
                members.push_back(child);
    return members;
}

} // namespace pelmora
