#include "app/desktop/ReportedActivations.h"

namespace pelmora {

void ReportedActivations::show(std::optional<ActiveApp> front) {
    // The answer to a window named before the source stopped answering.
    if (front && !m_unknownBecause.empty())
        return;
    bool activation = front && (!m_frontmost || *m_frontmost != *front);
    m_frontmost = std::move(front);
    if (activation && m_handler)
        m_handler(*m_frontmost);
}

void ReportedActivations::setUnknownBecause(std::string line) {
    if (line == m_unknownBecause)
        return;
    if (line.empty())
        logAnswered(m_source);
    m_unknownBecause = std::move(line);
    if (m_changed)
        m_changed();
}

void ReportedActivations::lose() {
    show(std::nullopt);
    setUnknownBecause(lostActivationSource);
}

} // namespace pelmora
