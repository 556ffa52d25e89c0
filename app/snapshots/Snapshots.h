#pragma once

#include "app/model/processes/Line.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

class AppModel;
class Clock;
struct Snapshot;

// Pictures of every screen of the application: with the renderSnapshots setting naming a folder, the
// seven sections of the main window, the tray's panel, the New Rule sheet for apps and for AI agents,
// the Settings window and the inspector of several lines are written there as PNG files, one after the
// other, and then the application quits. The folder is not created; a file that cannot be written is
// skipped.
namespace Snapshots {

struct Options {
    // What every wait is measured on: the model's clock.
    std::shared_ptr<Clock> clock;
    // Ends the application after the last picture; QCoreApplication::quit() when not given.
    std::function<void()> quit;
};

// The names of the files, in the order they are written.
std::vector<std::string> fileNames();

// What the picture of several lines shows: the sample grouped by app, largest first (equal ones keep
// their order), at most four.
std::vector<Line> selectionLines(const Snapshot& snapshot, const LineContext& context);

// Why `folder` cannot take the pictures, as a sentence that names it: it does not exist, is no folder or
// cannot be written. None when it can.
std::optional<std::string> folderProblem(const std::string& folder);

// Starts the pictures when the setting names a folder and returns at once; does nothing otherwise.
void renderIfRequested(AppModel& model, const Options& options);

// renderIfRequested with these options, for the model to call at the end of its start-up.
std::function<void(AppModel&)> renderer(Options options);

} // namespace Snapshots
} // namespace pelmora
