#pragma once

#include "core/model/ProcRow.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace pelmora {

// The rows of one sample, never changed once made and shared by everything that reads them (the views,
// the rules, the suggestions): a copy costs a pointer, however many processes there are.
class SharedRows {
public:
    SharedRows() = default;
    // Takes the rows over, so that they read as the vector they were.
    SharedRows(std::vector<ProcRow> rows)
        : m_rows(std::make_shared<const std::vector<ProcRow>>(std::move(rows))) {}

    const std::vector<ProcRow>& get() const { return m_rows ? *m_rows : none(); }
    operator const std::vector<ProcRow>&() const { return get(); }

    std::vector<ProcRow>::const_iterator begin() const { return get().begin(); }
    std::vector<ProcRow>::const_iterator end() const { return get().end(); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const ProcRow& operator[](std::size_t index) const { return get()[index]; }
    const ProcRow& front() const { return get().front(); }
    const ProcRow& back() const { return get().back(); }

    bool operator==(const SharedRows& other) const { return m_rows == other.m_rows || get() == other.get(); }

private:
    static const std::vector<ProcRow>& none() {
        static const std::vector<ProcRow> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<ProcRow>> m_rows;
};

} // namespace pelmora
