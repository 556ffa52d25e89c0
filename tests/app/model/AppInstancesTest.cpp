/*
 * Checks that appInstances turns a sample's process rows, with the bundle ids asked for, into the
 * running instances of those apps. The helpers build rows, expected targets and expected
 * instances, and each dates a process's start as its pid in seconds, so a row and its expected
 * target agree on both fields. Every case runs through appInstances and its whole result is
 * compared with the expected list.
 */
#include "app/model/processes/AppInstances.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

constexpr const char* editorEntry = "/usr/share/applications/editor.desktop";
constexpr const char* terminalEntry = "/usr/share/applications/terminal.desktop";

// A row of the sample: its pid, parent and app, started `pid` seconds in.
ProcRow sampleRow(std::int32_t pid, std::int32_t ppid, const char* app = nullptr, const char* id = nullptr) {
    ProcRow r;
    r.sample.pid = pid;
    r.sample.ppid = ppid;
    // Start time equals pid, the same rule sampleTarget uses: pid 11 gives Date{11} on both sides
    // of the comparison.
    r.sample.startTime = Date{static_cast<double>(pid)};
    // Without an app the row keeps no bundle path or id and stands for a command, like the shell
    // 11 in the terminal case.
    if (app) {
        r.appBundlePath = app;
        r.bundleID = id;
    }
    return r;
}

ProcessTarget sampleTarget(std::int32_t pid) {
    return {pid, Date{static_cast<double>(pid)}};
}

RunningApp appInstance(std::int32_t pid, const char* app, const char* id, std::vector<std::int32_t> pids) {
    // The instance's process list is filled afterwards and lists the instance's own pid first, as
    // in {10, 11}.
    RunningApp out{pid, Date{static_cast<double>(pid)}, DesktopApp{app, id}, {}};
    for (auto each : pids)
        out.processes.push_back(sampleTarget(each));
    return out;
}

// An instance is each process of the app whose parent is not the app's, with the app's processes below
// it, down through those that are not the app's; nothing else is read.
TEST(AppInstances, AreTheAppsTopProcessesWithTheirHelpers) {
    struct Case {
        const char* what;
        std::vector<ProcRow> rows;
        std::vector<std::string> ids;
        std::vector<RunningApp> instances;
    };
    // In the loop case 10's parent is 11 and 11's is 10; only 10 is expected, so the walk must end
    // without repeating.
    const Case cases[] = {
        {"a main process and its helper",
         {sampleRow(10, 1, editorEntry, "editor"), sampleRow(11, 10, editorEntry, "editor")},
         {"editor"},
         {appInstance(10, editorEntry, "editor", {10, 11})}},
        {"two copies",
         {sampleRow(10, 1, editorEntry, "editor"), sampleRow(20, 1, editorEntry, "editor"),
          sampleRow(21, 20, editorEntry, "editor")},
         {"editor"},
         {appInstance(10, editorEntry, "editor", {10}), appInstance(20, editorEntry, "editor", {20, 21})}},
        {"a terminal's shell is a command, a window it opened the terminal's, the editor another app's",
         {sampleRow(10, 1, terminalEntry, "terminal"), sampleRow(11, 10),
          sampleRow(12, 11, terminalEntry, "terminal"), sampleRow(13, 11, editorEntry, "editor")},
         {"terminal"},
         {appInstance(10, terminalEntry, "terminal", {10, 12}),
          appInstance(12, terminalEntry, "terminal", {12})}},
        {"the apps asked for alone",
         {sampleRow(10, 1, editorEntry, "editor"), sampleRow(30, 1, terminalEntry, "terminal")},
         {"editor"},
         {appInstance(10, editorEntry, "editor", {10})}},
        {"a command only", {sampleRow(10, 1), sampleRow(11, 10)}, {"editor"}, {}},
        {"a pid passed on while the rows were read, making a loop",
         {sampleRow(10, 11, editorEntry, "editor"), sampleRow(11, 10)},
         {"editor"},
         {appInstance(10, editorEntry, "editor", {10})}},
    };
    // The case's description goes into the failure message to name which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(appInstances(c.rows, c.ids), c.instances) << c.what;
}

} // namespace
} // namespace pelmora
