#include "app/demo/Demo.h"

#include "core/projects/Docker.h"
#include "core/store/Json.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmora::Demo {

namespace {

namespace fs = std::filesystem;

constexpr double mebibyte = 1'048'576;
constexpr std::uint64_t totalMemory = 17'179'869'184;

// Where the desktop looks for the entries of installed apps.
const std::string applications = "/usr/share/applications/";
// Where Homebrew keeps what it installs on Linux.
const std::string brew = "/home/linuxbrew/.linuxbrew";

// A smooth wobble between -1 and 1 over t minutes; the seed s sets it apart from the others.
double wave(double t, double s) {
    return (std::sin(t / 17 + s) + 0.6 * std::sin(t / 5.3 + 2 * s) + 0.3 * std::sin(t / 1.7 + 3 * s)) / 1.9;
}

// A process's memory factor m minutes ago; 0 while it did not exist.
using Shape = std::function<double(double)>;

double steady(double) {
    return 1;
}

// `before` until `span` minutes ago, then growing in a straight line from `base` to base + growth now.
Shape ramp(double before, double base, double growth, double span) {
    return [=](double m) { return m > span ? before : base + growth * std::min((span - m) / span, 1.0); };
}

// Started `minutes` ago, steady since.
Shape cut(double minutes) {
    return [=](double m) { return m > minutes ? 0.0 : 1.0; };
}

struct Folders {
    std::string atlas;
    std::string billing;
    std::string mobile;
    std::string docs;
    // The Claude Code executable.
    std::string claude;

    explicit Folders(const fs::path& home)
        : atlas((home / "Developer/atlas-web").string()), billing((home / "Developer/billing-api").string()),
          mobile((home / "Developer/mobile-app").string()), docs((home / "Developer/docs-site").string()),
          claude((home / ".local/share/claude/versions/2.1.30").string()) {}
};

struct Proc {
    std::int32_t pid = 0;
    std::int32_t ppid = 1;
    std::string name{};
    std::string path{};
    // Empty: the executable's path alone.
    std::vector<std::string> args{};
    std::optional<std::string> cwd{};
    double mb = 0;
    double compressedMB = 0;
    double cpu = 0;
    double unusedMinutes = 0;
    double startedHours = 0;
    std::optional<std::string> bundle{};
    std::optional<std::string> bundleID{};
    std::optional<std::string> project{};
    std::optional<std::string> session{};
    // Absent: the user's own.
    std::optional<std::uint32_t> uid{};
    Shape shape = steady;
};

struct App {
    std::string name;
    // The desktop file id, which is also the bundle identifier.
    std::string id;
    // Where its executables are installed.
    std::string folder;

    std::string bundle() const { return applications + id + ".desktop"; }
};

const App chrome{"Google Chrome", "com.google.Chrome", "/opt/google/chrome"};
const App slack{"Slack", "com.slack.Slack", "/usr/lib/slack"};
const App orbStack{"OrbStack", "dev.plomvex.MacVirt", "/opt/orbstack"};
const App teams{"Microsoft Teams", "com.microsoft.teams2", "/opt/microsoft/teams"};
const App xcode{"Xcode", "com.apple.dt.Xcode", "/opt/xcode"};
const App spotify{"Spotify", "com.spotify.Client", "/usr/share/spotify"};
const App zed{"Zed", "dev.zed.Zed", "/opt/zed"};
const App ghostty{"Ghostty", "com.quenbrisk.ghostty", "/usr/bin"};
// Shipped with the system, so its executable is one of the system's own.
const App mail{"Mail", "com.apple.mail", "/usr/libexec"};

const App* const worldApps[] = {&chrome, &slack, &orbStack, &teams, &xcode, &spotify, &zed, &ghostty, &mail};

std::map<std::string, std::string> appNames() {
    std::map<std::string, std::string> names;
    for (const App* app : worldApps)
        names.emplace(app->bundle(), app->name);
    return names;
}

struct Member {
    std::string name;
    double mb;
    double cpu;
};

// The processes of one app: the first is its main process, the others its children.
void addApp(std::vector<Proc>& procs, const App& app, const std::vector<Member>& members, std::int32_t pid,
            double unused, double started, Shape shape = steady) {
    for (std::size_t n = 0; n < members.size(); ++n) {
        const Member& member = members[n];
        Proc p;
        p.pid = pid + static_cast<std::int32_t>(n);
        p.ppid = n == 0 ? 1 : pid;
        p.name = member.name;
        p.path = app.folder + "/" + member.name;
        p.mb = member.mb;
        p.compressedMB = member.mb * 0.18;
        p.cpu = member.cpu;
        p.unusedMinutes = unused;
        p.startedHours = started;
        p.bundle = app.bundle();
        p.bundleID = app.id;
        p.shape = shape;
        procs.push_back(std::move(p));
    }
}

std::vector<Proc> processes(const Folders& at) {
    std::vector<Proc> procs;
    const std::string renderer = "Google Chrome Helper (Renderer)";
    addApp(procs, chrome,
           {{"Google Chrome", 412, 2.1},
            {"Google Chrome Helper (GPU)", 380, 3.4},
            {renderer, 640, 1.8},
            {renderer, 520, 0.6},
            {renderer, 410, 0.3},
            {renderer, 330, 0.2},
            {renderer, 220, 0.1},
            {renderer, 180, 0},
            {"Google Chrome Helper", 140, 0.2}},
           90100, 0, 29, ramp(0.76, 0.76, 0.24, 600));
    addApp(procs, slack,
           {{"Slack", 260, 0.2},
            {"Slack Helper (Renderer)", 690, 0.3},
            {"Slack Helper (GPU)", 120, 0},
            {"Slack Helper", 50, 0}},
           90200, 38, 15, ramp(0.5, 0.5, 0.5, 900));
    addApp(procs, orbStack, {{"OrbStack", 180, 0.4}, {"OrbStack Helper", 2350, 17.6}}, 90300, 0, 30,
           ramp(0.72, 0.72, 0.28, 25));
    addApp(procs, teams,
           {{"MSTeams", 420, 0.3},
            {"Microsoft Teams WebView", 610, 0.2},
            {"Microsoft Teams WebView Helper", 290, 0}},
           90400, 125, 20);
    addApp(procs, xcode, {{"Xcode", 1150, 0}}, 90500, 1620, 28);
    addApp(procs, spotify, {{"Spotify", 310, 0.9}, {"Spotify Helper (Renderer)", 140, 0.2}}, 90600, 64, 8);
    addApp(procs, zed, {{"zed", 420, 0.7}}, 90700, 6, 9);
    addApp(procs, ghostty, {{"ghostty", 230, 1.2}}, 90800, 1, 30);

    const std::string node = brew + "/bin/node";
    const std::string ruby = brew + "/opt/ruby/bin/ruby";
    const std::string refactor = "Checkout flow refactor";
    std::vector<Proc> singles{
        {.pid = 90900,
         .name = "Mail",
         .path = mail.folder + "/Mail",
         .mb = 280,
         .compressedMB = 60,
         .cpu = 0.1,
         .unusedMinutes = 190,
         .startedHours = 30,
         .bundle = mail.bundle(),
         .bundleID = mail.id},
        {.pid = 91000,
         .name = "WindowServer",
         .path = "/usr/lib/xorg/Xorg",
         .mb = 610,
         .cpu = 8.4,
         .startedHours = 30,
         .uid = 88},
        {.pid = 91010,
         .name = "postgres",
         .path = brew + "/opt/postgresql@16/bin/postgres",
         .args = {"-D", brew + "/var/postgresql@16"},
         .mb = 340,
         .compressedMB = 90,
         .cpu = 0.2,
         .unusedMinutes = 240,
         .startedHours = 30},
        {.pid = 92000,
         .name = "node",
         .path = node,
         .args = {"node", "node_modules/vite/bin/vite.js", "--port", "5173"},
         .cwd = at.atlas,
         .mb = 790,
         .compressedMB = 120,
         .cpu = 3.2,
         .startedHours = 5,
         .project = at.atlas,
         .shape = ramp(0, 0.5, 0.5, 300)},
        {.pid = 92001,
         .ppid = 92000,
         .name = "esbuild",
         .path = brew + "/bin/esbuild",
         .cwd = at.atlas,
         .mb = 92,
         .cpu = 0.6,
         .startedHours = 5,
         .project = at.atlas,
         .shape = cut(300)},
        {.pid = 92010,
         .name = "node",
         .path = node,
         .args = {"node", "node_modules/.bin/storybook", "dev", "-p", "6006"},
         .cwd = at.atlas,
         .mb = 610,
         .compressedMB = 240,
         .unusedMinutes = 112,
         .startedHours = 4.6,
         .project = at.atlas,
         .shape = cut(280)},
        {.pid = 92100,
         .name = "ruby",
         .path = ruby,
         .args = {"puma 6.6.0 (tcp://localhost:3000) [billing-api]"},
         .cwd = at.billing,
         .mb = 640,
         .compressedMB = 310,
         .unusedMinutes = 258,
         .startedHours = 27,
         .project = at.billing},
        {.pid = 92110,
         .name = "ruby",
         .path = ruby,
         .args = {"sidekiq 7.3.9 billing-api [0 of 5 busy]"},
         .cwd = at.billing,
         .mb = 410,
         .compressedMB = 220,
         .cpu = 0.1,
         .unusedMinutes = 258,
         .startedHours = 27,
         .project = at.billing},
        {.pid = 92200,
         .name = "node",
         .path = node,
         .args = {"node", "node_modules/.bin/react-native", "start"},
         .cwd = at.mobile,
         .mb = 510,
         .compressedMB = 380,
         .unusedMinutes = 1570,
         .startedHours = 27,
         .project = at.mobile},
        {.pid = 93000,
         .name = "claude",
         .path = at.claude,
         .args = {"claude"},
         .cwd = at.atlas,
         .mb = 680,
         .compressedMB = 40,
         .cpu = 13.8,
         .startedHours = 6.6,
         .session = refactor,
         .shape = ramp(0, 0.45, 0.55, 400)},
        {.pid = 93001,
         .ppid = 93000,
         .name = "node",
         .path = node,
         .args = {"npx", "mcp-server-github"},
         .cwd = at.atlas,
         .mb = 140,
         .cpu = 0.3,
         .startedHours = 6.6,
         .session = refactor,
         .shape = cut(400)},
        {.pid = 93100,
         .name = "claude",
         .path = at.claude,
         .args = {"claude"},
         .cwd = at.billing,
         .mb = 360,
         .unusedMinutes = 22,
         .startedHours = 0.37,
         .session = "Claude 4f2a, no prompt yet",
         .shape = cut(22)},
    };
    procs.insert(procs.end(), std::make_move_iterator(singles.begin()),
                 std::make_move_iterator(singles.end()));
    return procs;
}

std::uint64_t bytes(double mb) {
    return static_cast<std::uint64_t>(mb * mebibyte);
}

// Whether the process had started m minutes before now.
bool running(const Proc& p, double m) {
    return m < p.startedHours * 60;
}

ProcRow row(const Proc& p, Date now, std::uint32_t uid) {
    ProcRow row;
    ProcSample& s = row.sample;
    s.pid = p.pid;
    s.ppid = p.ppid;
    s.uid = p.uid.value_or(uid);
    s.name = p.name;
    s.path = p.path;
    s.args = p.args.empty() ? std::vector<std::string>{p.path} : p.args;
    s.cwd = p.cwd;
    s.startTime = now - p.startedHours * 3600;
    s.footprint = bytes(p.mb);
    s.compressed = bytes(p.compressedMB);
    row.cpuPercent = p.cpu;
    row.perfPercent = p.cpu * 0.7;
    row.unusedSince = now - p.unusedMinutes * 60;
    row.appBundlePath = p.bundle;
    row.bundleID = p.bundleID;
    row.project = p.project;
    row.claudeSession = p.session;
    return row;
}

Histories::PointSeries series(const Proc& p, Date now) {
    Histories::PointSeries points;
    double phase = p.pid % 97;
    for (double m = 359; m >= 0; --m) {
        double f = p.shape(m);
        if (f <= 0 || !running(p, m))
            continue;
        HistoryPoint point;
        point.date = now - 60 * m;
        point.footprint = bytes(p.mb * f * (1 + 0.015 * wave(m, phase)));
        point.compressed = bytes(p.compressedMB * f);
        point.cpu = std::max(p.cpu * (1 + 0.4 * wave(m, 3)), 0.0);
        points.push_back(point);
    }
    return points;
}

// The processes that rules stopped: no longer in the table, but in the history until they were stopped.
struct Stopped {
    std::string name;
    double mb;
    // Present while first < m <= last.
    double first;
    double last;
};

const std::vector<Stopped> stopped{
    {"node", 900, 1300, 1440},
    {"node", 860, 7, 1440},
    {"claude", 400, 560, 600},
};

Moment moment(double m, Date now, const std::vector<Proc>& procs,
              const std::map<std::string, std::string>& names) {
    std::vector<Holder> holders;
    auto holderFor = [&](const std::string& key, const std::string& title,
                         const std::optional<std::string>& bundle) -> Holder& {
        auto found =
            std::find_if(holders.begin(), holders.end(), [&](const Holder& h) { return h.key == key; });
        if (found != holders.end())
            return *found;
        Holder holder;
        holder.key = key;
        holder.title = title;
        holder.bundlePath = bundle;
        return holders.emplace_back(std::move(holder));
    };
    auto add = [](Holder& holder, double mb, double cpu) {
        holder.memory += bytes(mb);
        holder.compressed += bytes(mb * 0.2);
        holder.cpu += cpu;
    };

    for (const Proc& p : procs) {
        if (!running(p, m))
            continue;
        double mb = p.mb * p.shape(m) * (1 + 0.02 * wave(m, p.pid % 89));
        if (mb <= 0)
            continue;
        if (p.bundle)
            add(holderFor(*p.bundle, names.at(*p.bundle), p.bundle), mb, p.cpu);
        else
            add(holderFor("cmd:" + p.name, p.name, std::nullopt), mb, p.cpu);
    }
    for (const Stopped& s : stopped)
        if (m > s.first && m <= s.last)
            add(holderFor("cmd:" + s.name, s.name, std::nullopt), s.mb, 0);

    double sum = 0;
    for (const Holder& holder : holders)
        sum += static_cast<double>(holder.memory) / mebibyte;
    double used = std::min(sum * 0.82 + 2252.8, 15974.4);
    double swap = 0.42 + (m < 30 ? 1.06 * (30 - m) / 30 : 0);
    bool night = m > 600 && m < 1080;
    double busy = 0.4 * wave(m, 5) + (night ? 0.6 : 1.7) + (m < 25 ? 2.2 : 0);
    bool quiet = busy < 0.05;

    std::stable_sort(holders.begin(), holders.end(),
                     [](const Holder& a, const Holder& b) { return a.memory > b.memory; });
    Moment moment;
    moment.date = now - 60 * m;
    moment.total = totalMemory;
    moment.used = bytes(used);
    moment.compressed = bytes(used * 0.19);
    moment.swapUsed = bytes(swap * 1024);
    moment.pressure = m <= 20 ? 2 : 1;
    moment.cpu = quiet ? 0.00625 : busy * 0.125;
    moment.cores = 8;
    moment.holders = std::move(holders);
    moment.performance = quiet ? 0.031 : busy * 0.62;
    moment.efficiency = quiet ? 0.019 : busy * 0.38;
    return moment;
}

Snapshot snapshot(Date now, const std::vector<Proc>& procs, const Folders& at, std::uint32_t uid) {
    Snapshot snapshot;
    snapshot.date = now;
    std::vector<ProcRow> rows;
    for (const Proc& p : procs)
        rows.push_back(row(p, now, uid));
    snapshot.rows = std::move(rows);

    SystemMemory& memory = snapshot.memory;
    memory.total = totalMemory;
    memory.app = 10'629'414'912;
    memory.wired = 2'361'393'152;
    memory.compressed = 3'113'222'144;
    memory.swapUsed = 1'588'592'640;
    memory.swapTotal = 2'147'483'648;
    memory.swapIns = 0;
    memory.pressure = Pressure::warning;
    memory.compressionRatio = 2.6;

    CPULoad& cpu = snapshot.cpu;
    cpu.user = 0.36;
    cpu.system = 0.14;
    cpu.cores = 8;
    cpu.performance = 2.6;
    cpu.efficiency = 1.4;
    cpu.efficiencyCores = 4;

    snapshot.claude = {
        ClaudeWorker{"9c3e", "Checkout flow refactor", at.atlas, 93000, std::nullopt, true},
        ClaudeWorker{"4f2a", std::nullopt, at.billing, 93100, std::nullopt, false},
    };
    return snapshot;
}

std::vector<ActivityEntry> activity(Date now, const std::vector<Rule>& rules) {
    constexpr std::uint64_t MiB = 1'048'576;
    auto entry = [&](double ago, std::size_t rule, std::string subject, std::string outcome,
                     std::uint64_t memory, bool dryRun, std::optional<std::uint64_t> freed) {
        return ActivityEntry(now - ago, rules.at(rule).name, std::move(subject), std::move(outcome), memory,
                             dryRun, std::nullopt, std::nullopt, freed);
    };
    return {
        entry(420, 0, "node", "Terminated", 860 * MiB, false, 860 * MiB),
        entry(1'080, 1, "ruby", "Would terminate", 1'050 * MiB, true, std::nullopt),
        entry(33'600, 2, "claude", "Terminated", 400 * MiB, false, 400 * MiB),
        entry(54'000, 4, "Slack", "Relaunched", 1'587 * MiB, false, 1'040 * MiB),
        entry(78'000, 0, "node", "Terminated", 900 * MiB, false, 900 * MiB),
    };
}

// One line of `docker ps` output, as docker writes it for a Compose container.
std::string composeLine(const std::string& id, const std::string& name, const std::string& workingDir) {
    return "{\"ID\":" + json::Value(id).dump() + ",\"Names\":" + json::Value(name).dump() +
           ",\"Labels\":" + json::Value("com.docker.compose.project.working_dir=" + workingDir).dump() + "}";
}

} // namespace

State state(Date now, const fs::path& home, std::uint32_t uid) {
    const Folders at(home);
    const auto procs = processes(at);
    State world;
    world.appNames = appNames();
    world.snapshot = snapshot(now, procs, at, uid);

    for (const Proc& p : procs)
        world.history[p.pid] = series(p, now);
    for (double m = 59; m >= 0; --m)
        world.loadHistory.push_back(LoadPoint{now - 60 * m, std::max(2.4 + 0.6 * wave(m, 1), 0.3),
                                              std::max(1.3 + 0.3 * wave(m, 2), 0.2)});
    for (double m = 1440; m >= 0; --m)
        world.moments.push_back(moment(m, now, procs, world.appNames));

    world.rules = Rule::presets();
    for (std::size_t i = 0; i < world.rules.size(); ++i) {
        world.rules[i].enabled = i != 3;
        world.rules[i].dryRun = i == 1;
    }
    world.activity = activity(now, world.rules);

    world.parked = {ParkedProject{
        at.docs, now - 64'800, {ParkedCommand{brew + "/bin/npm", {"npm", "run", "dev"}, {}, at.docs}}, {}}};
    world.containers = Docker::parse(composeLine("4c1d2e9a", "billing-api-redis-1", at.billing));
    world.branches = {
        {at.atlas, BranchStatus{BranchState{"feature/checkout", false}, false}},
        {at.billing, BranchStatus{BranchState{"main", false}, false}},
        {at.mobile, BranchStatus{BranchState{"feature/onboarding", false}, true}},
    };
    world.ports = {{92000, {5173}}, {92010, {6006}}, {92100, {3000}}, {92200, {8081}}};
    world.swapGrowth = 568'328'192;
    world.selectedLines = {"project:" + at.atlas};
    return world;
}

std::optional<std::string> appID(const std::string& bundlePath) {
    for (const App* app : worldApps)
        if (app->bundle() == bundlePath)
            return app->id;
    return std::nullopt;
}

} // namespace pelmora::Demo
