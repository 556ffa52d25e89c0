#pragma once

#include "app/demo/Demo.h"
#include "app/demo/DemoServices.h"
#include "app/model/AppModel.h"
#include "app/model/text/Format.h"
#include "app/support/ModelHarness.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "support/Units.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace pelmora::testing {

// The demo world with its figures as wide as they come: seven-digit PIDs, memory of 999.99 GB and
// 999.9 MB, spans of 999 days, a date late in September at 10:58 PM, so that whatever is sized from the
// test's font or from everyday values shows them cut. The app holding the most is Xcode, on one process.
class WidestWorld {
public:
    static constexpr std::uint64_t mostMemory = 999 * GiB + 1013 * MiB;
    static constexpr std::uint64_t mostMegabytes = 999 * MiB + 900 * 1024;
    // Every pid of the demo world moves up by this, past a million.
    static constexpr std::int32_t pidShift = 4'100'000;

    ModelHarness h;

    WidestWorld() {
        AppModelServices services = Demo::services(
            h.services(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>()));
        services.demoWorld = [](Date now, const std::filesystem::path& home, std::uint32_t uid) {
            DemoWorld world = Demo::state(now, home, uid);
            widen(world, now);
            return world;
        };
        h.model = std::make_unique<AppModel>(std::move(services), true);
    }

    AppModel& model() { return *h.model; }

    // A long date of the locale, in the past: September 28 at 10:58 PM of last year, local time.
    static Date longDate() {
        QDateTime at(QDate(QDate::currentDate().year() - 1, 9, 28), QTime(22, 58));
        return Date::fromUnix(static_cast<double>(at.toSecsSinceEpoch()));
    }

    // What it shows at their widest, as the views write them.
    QStringList figures() const {
        QStringList out{QString::fromStdString(Format::bytes(mostMemory)),
                        QString::fromStdString(Format::bytes(mostMegabytes)),
                        QString::fromStdString(Format::date(longDate(), Format::DateForm::dateTime)),
                        QString::fromStdString(Format::duration(Date{0}, Date{999 * 86400.0 + 23 * 3600}))};
        for (const auto& row : h.model->processLines().snapshot().rows)
            out << QString::number(row.sample.pid);
        return out;
    }

private:
    static void widen(DemoWorld& world, Date now) {
        std::vector<ProcRow> rows = world.snapshot.rows;
        for (auto& row : rows) {
            row.sample.pid += pidShift;
            if (row.sample.ppid > 1)
                row.sample.ppid += pidShift;
            if (row.sample.name == "Xcode") {
                row.sample.footprint = mostMemory;
                row.sample.peakFootprint = mostMemory;
                row.sample.compressed = mostMemory;
                row.sample.startTime = longDate();
                row.unusedSince = now - (999 * 86400.0 + 23 * 3600);
            } else if (row.sample.name == "zed") {
                row.sample.footprint = mostMegabytes;
            }
        }
        world.snapshot.rows = std::move(rows);
        for (auto& worker : world.snapshot.claude) {
            worker.hostPID += pidShift;
            if (worker.replPID)
                *worker.replPID += pidShift;
        }
        Histories::Series history;
        for (auto& [pid, series] : world.history)
            history.emplace(pid + pidShift, std::move(series));
        world.history = std::move(history);
        std::map<std::int32_t, std::vector<int>> ports;
        for (auto& [pid, list] : world.ports)
            ports.emplace(pid + pidShift, std::move(list));
        world.ports = std::move(ports);

        SystemMemory& memory = world.snapshot.memory;
        memory.total = mostMemory;
        memory.app = mostMemory / 2;
        memory.wired = mostMemory / 4;
        memory.compressed = mostMemory / 4;
        memory.swapTotal = mostMemory;
        memory.swapUsed = mostMemory;
        world.swapGrowth = static_cast<std::int64_t>(mostMemory);

        ActivityEntry& newest = world.activity.front();
        newest = ActivityEntry(longDate(), newest.ruleName, newest.subject, newest.outcome, mostMemory,
                               newest.dryRun, std::nullopt, std::nullopt, mostMemory);
        Moment& last = world.moments.back();
        if (!last.holders.empty())
            last.holders.front().memory = mostMemory;
    }
};

} // namespace pelmora::testing
