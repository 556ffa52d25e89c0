#pragma once

#include "app/ui/shell/FileChooser.h"
#include "core/rules/Rule.h"

#include <QString>

#include <optional>
#include <vector>

namespace pelmora {

// What the file dialogs through which rules files come in and go out ask.
namespace RulesFiles {

// The name the exporter proposes, without its extension: the rule's own name when there is one rule,
// else "Pelmora Rules". It never names a folder: "/" becomes "-", and "." or ".." propose nothing.
QString proposedName(const std::vector<Rule>& rules);

// One or more rules files, from the home folder on.
FileQuestion importing();
// Where the rules go, under the proposed name with the rules files' extension.
FileQuestion exporting(const std::vector<Rule>& rules);

// Writes the rules file whole or not at all; the reason when it could not.
std::optional<QString> write(const QString& path, const std::vector<Rule>& rules);

} // namespace RulesFiles

} // namespace pelmora
