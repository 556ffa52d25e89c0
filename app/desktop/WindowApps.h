#pragma once

#include "app/model/platform/AppActivations.h"
#include "core/platform/Processes.h"
#include "core/platform/linux/LinuxAppResolver.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace pelmora {

// Names the app of a window from what a compositor tells of it: the process that owns the window when
// it says, else the app id the window gives itself, matched to a desktop entry. Naming reads /proc and
// the desktop entries, which may wait (on a stuck process, on a folder of entries that hangs), so
// identify() does it on threads of a job kind that names windows and does nothing else, where no other
// work waits in its way; the main thread never waits for it, not even when this object goes.
class WindowApps {
public:
    // apps: the desktop entries app ids are matched to; none matches no app id. The lookup is called on
    // the naming threads, several at a time, and on the calling thread by identifyNow().
    WindowApps(AppLookup lookup, std::shared_ptr<const platform::Processes> processes,
               std::shared_ptr<linux_::LinuxAppResolver> apps);

    using Answer = std::function<void(std::optional<ActiveApp>)>;
    // On the main thread: names the window's process and app in the background and hands each answer
    // to `answer` on the main thread, in the order asked; none reaches it once this object is gone.
    void identify(std::optional<std::int32_t> pid, std::string appId, Answer answer);

    // What identify() answers, found on the calling thread. Without a pid, the process is the most
    // recently started one of the app (0 when none of it runs). None when neither names anything.
    std::optional<ActiveApp> identifyNow(std::optional<std::int32_t> pid, const std::string& appId) const;
    // The desktop entry an app id names, ".desktop" after it or not.
    std::optional<DesktopApp> entryFor(std::string appId) const;

private:
    // What naming reads, copied to the work in the background.
    struct Sources {
        AppLookup lookup;
        std::shared_ptr<const platform::Processes> processes;
        std::shared_ptr<linux_::LinuxAppResolver> apps;

        std::optional<ActiveApp> identify(std::optional<std::int32_t> pid, const std::string& appId) const;
        std::optional<DesktopApp> entryFor(std::string appId) const;
        std::optional<std::int32_t> newestProcessOf(const DesktopApp& app) const;
    };
    Sources m_sources;

    // The answers on their way, handed over in order; it receives them on the main thread.
    class Answers;
    std::shared_ptr<Answers> m_answers;
};

} // namespace pelmora
