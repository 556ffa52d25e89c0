#include "app/ui/rules/RuleChoices.h"

#include "app/model/text/Format.h"

#include <algorithm>

namespace pelmora::RuleChoices {

namespace {

constexpr std::array<RuleAction, 3> appActions{RuleAction::notify, RuleAction::quit, RuleAction::relaunch};
constexpr std::array<RuleAction, 3> processActions{RuleAction::notify, RuleAction::lowerPriority,
                                                   RuleAction::terminate};

} // namespace

std::vector<std::int64_t> choices(std::span<const std::int64_t> presets,
                                  std::optional<std::int64_t> current) {
    std::vector<std::int64_t> values(presets.begin(), presets.end());
    if (current)
        values.push_back(*current);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

std::span<const RuleAction> actions(TargetKind kind) {
    if (kind == TargetKind::app)
        return appActions;
    return processActions;
}

bool offers(TargetKind kind, RuleAction action) {
    auto offered = actions(kind);
    return std::find(offered.begin(), offered.end(), action) != offered.end();
}

std::string_view kindTitle(TargetKind kind) {
    switch (kind) {
    case TargetKind::app:
        return "An app";
    case TargetKind::command:
        return "A command";
    case TargetKind::agent:
        return "AI agent sessions";
    }
    return {};
}

std::string unusedTitle(std::int64_t minutes, const Locale& locale) {
    return Format::minutesInFull(minutes, locale);
}

std::string memoryTitle(std::int64_t megabytes, const Locale& locale) {
    auto limit = static_cast<std::uint64_t>(std::clamp(megabytes, std::int64_t{0}, Rule::maxMemoryMB));
    return Format::bytes(limit * 1'048'576, locale);
}

std::string agentPlaceholder() {
    std::string text;
    for (const auto& name : Rule::defaultAgentNames())
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace pelmora::RuleChoices
