#pragma once

#include "core/rules/Rule.h"

#include <QString>

#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace pelmora {

// The file dialogs through which rules files come in and go out. Both are opened by the caller with
// open(), so nothing waits for the user.
namespace RulesFiles {

QString nameFilter();
// The name the exporter proposes, without its extension: the rule's own name when there is one rule,
// else "Pelmora Rules". It never names a folder: "/" becomes "-", and "." or ".." propose nothing.
QString proposedName(const std::vector<Rule>& rules);

// Chooses one or more rules files.
QFileDialog* importer(QWidget* parent);
// Chooses where the rules go.
QFileDialog* exporter(QWidget* parent, const std::vector<Rule>& rules);

// Writes the rules file whole or not at all; the reason when it could not.
std::optional<QString> write(const QString& path, const std::vector<Rule>& rules);

} // namespace RulesFiles

} // namespace pelmora
