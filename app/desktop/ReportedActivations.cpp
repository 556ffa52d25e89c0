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

void ReportedActivations::setUnknownBecause(std::string line, std::string_view why) {
    if (line == m_unknownBecause)
        return;
    const char* name = activationSourceName(m_source);
    // The source is named once it answers, never before, so that the log names no source the session
    // lacks; what follows a loss is a warning as the loss was.
    if (line.empty() && !m_answered)
        qCInfo(activationsLog) << "The app in front comes from:" << name;
    else if (line.empty())
        qCWarning(activationsLog) << "The app in front comes from:" << name << "again";
    else if (m_unknownBecause.empty())
        qCWarning(activationsLog).noquote()
            << name << "no longer tells which app is in front:"
            << (why.empty() ? QStringLiteral("it stopped answering")
                            : QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size())));
    m_answered = m_answered || line.empty();
    m_unknownBecause = std::move(line);
    if (m_changed)
        m_changed();
}

void ReportedActivations::lose(std::string_view why, std::string line) {
    show(std::nullopt);
    setUnknownBecause(std::move(line), why);
}

} // namespace pelmora
