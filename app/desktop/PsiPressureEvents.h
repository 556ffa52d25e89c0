#pragma once

#include "app/desktop/StopSignal.h"
#include "app/model/platform/PressureEvents.h"
#include "core/io/UniqueFd.h"
#include "core/system/SystemMemory.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace pelmora {

// Memory-pressure events from a PSI trigger ("some 150000 2000000": 150 ms of stall within 2 s) that a
// thread polls for POLLPRI. Where the kernel refuses the trigger, the thread reads the pressure level
// at every interval instead and reports each rise to warning or critical.
class PsiPressureEvents final : public PressureEvents {
public:
    // `level` is read on the worker thread, and only without a trigger. `file` is the pressure file
    // the trigger is written to. Build it on the main thread: that is where events are delivered.
    explicit PsiPressureEvents(std::function<Pressure()> level,
                               std::filesystem::path file = "/proc/pressure/memory",
                               std::chrono::milliseconds interval = std::chrono::seconds(2));
    ~PsiPressureEvents() override;

    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    void activate() override;

private:
    void pollTrigger(io::UniqueFd fd);
    void pollLevel();
    void post();

    std::function<Pressure()> m_level;
    std::filesystem::path m_file;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_handler;
    StopSignal m_stop;
    std::thread m_thread;
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
};

} // namespace pelmora
