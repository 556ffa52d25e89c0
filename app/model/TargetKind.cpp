#include "app/model/TargetKind.h"

#include <variant>

namespace pelmora::TargetKinds {

std::string_view rawValue(TargetKind kind) {
    switch (kind) {
    case TargetKind::app:
        return "app";
    case TargetKind::command:
        return "command";
    case TargetKind::agent:
        return "agent";
    }
    return {};
}

std::optional<TargetKind> fromRawValue(std::string_view raw) {
    for (auto kind : allCases)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

TargetKind of(const RuleTarget& target) {
    if (target.as<RuleTarget::App>())
        return TargetKind::app;
    if (target.as<RuleTarget::Command>())
        return TargetKind::command;
    return TargetKind::agent;
}

} // namespace pelmora::TargetKinds
