#pragma once

#include "core/io/UniqueFd.h"

#include <QString>

namespace pelmora::ScriptFolders {

// The script KWin reads lies in a folder of Pelmora's under the temporary folder, removed when Pelmora
// quits. On Wayland Pelmora ends with the compositor, before it can remove it: each run holds its script
// locked while it runs, so that a later run tells the folders of runs that ended from those of copies
// that still run (in another session of the user's).

// Creates the script at `file` when it is not there and holds it locked for as long as the descriptor
// stays open; none when it cannot.
io::UniqueFd hold(const QString& file);

// Removes the folders that ended runs left beside `own`, named like it ("Pelmora-" and six letters or
// digits): the current user's real folders holding the non-empty file `script` alone, which nothing
// holds. Returns how many it removed.
int removeLeft(const QString& own, const QString& script);

} // namespace pelmora::ScriptFolders
