#pragma once

#include "app/model/DemoWorld.h"
#include "app/model/platform/AppActivations.h"
#include "app/model/platform/Clock.h"
#include "app/model/platform/FileManager.h"
#include "app/model/platform/LoginItem.h"
#include "app/model/platform/NotificationCenter.h"
#include "app/model/platform/PressureEvents.h"
#include "app/model/platform/Reaper.h"
#include "app/model/platform/Refusals.h"
#include "app/model/platform/RunningApps.h"
#include "app/model/platform/SystemLog.h"
#include "app/model/settings/Defaults.h"
#include "app/model/storage/Paths.h"
#include "core/model/ProcRow.h"
#include "core/platform/AppResolver.h"
#include "core/platform/Commands.h"
#include "core/platform/DesktopSession.h"
#include "core/platform/Machine.h"
#include "core/platform/PriorityControl.h"
#include "core/platform/ProcessSignals.h"
#include "core/platform/Processes.h"
#include "core/platform/Windows.h"

#include <cstdint>
// For std::chrono's durations: moc cannot parse <chrono> itself.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelmora {

class AppModel;

// Everything the model reads, writes or asks of the machine and the desktop, handed over in one piece
// so that tests build a model on temporary folders and fakes.
struct AppModelServices {
    // The store, the home folder and the other folders of the program.
    Paths paths;
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<const platform::Processes> processes;
    std::shared_ptr<const platform::Machine> machine;
    std::shared_ptr<AppResolver> apps;
    std::shared_ptr<PriorityControl> priority;
    std::shared_ptr<platform::ProcessSignals> processSignals;
    // What the desktop session stands on, which nothing may act on; none where nothing is known of it.
    std::shared_ptr<const platform::DesktopSession> session;
    std::shared_ptr<AppActivations> activations;
    // The windows the session shows; none where nothing tells them.
    std::shared_ptr<const platform::WindowList> windows;
    std::shared_ptr<RunningApps> runningApps;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<LoginItem> loginItem;
    // Created inactive; the model activates it once its handler is set.
    std::shared_ptr<PressureEvents> pressure;
    std::shared_ptr<SystemLog> log;
    // Where services that refuse actions say so; none where every service acts.
    std::shared_ptr<Refusals> refusals;
    // How long a change to the rules or the parked projects may wait before it is written, so that a
    // burst of them (typing) is written once.
    std::chrono::milliseconds saveDelay = std::chrono::seconds(1);
    // How long quitting and an import wait for the files still to be written; what is not written by
    // then is said.
    std::chrono::milliseconds writeLimit = std::chrono::seconds(5);
    // The pids of the processes the user's service manager runs, given the rows of the latest sample
    // (where Linux tells it). It may block and hang, so the model runs it on a background thread and
    // gives up waiting after a while.
    std::function<std::set<std::int32_t>(const std::vector<ProcRow>&)> launchdPIDs;
    // The tools asked about projects and the commands of parked projects started again.
    std::shared_ptr<const platform::Commands> commands;
    // Collects the commands started again, which nothing else waits for.
    std::shared_ptr<Reaper> reaper;
    // Where the docker command is looked for, in order.
    std::vector<std::string> docker;
    // Builds the world that demo mode shows, from the time of start-up, the home folder and the user id.
    // Without it, demo mode shows an empty machine.
    std::function<DemoWorld(Date now, const std::filesystem::path& home, std::uint32_t uid)> demoWorld;
    // Called with the model at the end of its start-up; the shell's screenshot generator.
    std::function<void(AppModel&)> renderSnapshots;
};

} // namespace pelmora
