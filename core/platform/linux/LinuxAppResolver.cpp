#include "core/platform/linux/LinuxAppResolver.h"

#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/DesktopEntry.h"
#include "core/platform/linux/Environment.h"
#include "core/platform/linux/Files.h"
#include "core/platform/linux/ShellScript.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace pelmora::linux_ {

namespace {

// A small regular file, "" when it cannot be read. Files below /proc/PID/root are the process's to
// choose: a pipe there must not block the reader, nor a huge file fill memory.
std::string readSmallFile(const std::string& path) {
    return readFile(path, desktopEntryLimit).value_or("");
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The absolute entries of a colon-separated list; relative ones are invalid there.
std::vector<std::string> absoluteEntries(std::string_view list) {
    std::vector<std::string> out;
    for (auto item : text::split(list, ':'))
        if (item.starts_with('/'))
            out.push_back(withoutTrailingSlashes(std::string(item)));
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the \xNN escapes of unit names (a dash in an app id becomes \x2d).
std::string unescapeUnit(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hexDigit(s[i + 2]) >= 0 &&
            hexDigit(s[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool cutSuffix(std::string_view& s, std::string_view suffix) {
    if (!s.ends_with(suffix))
        return false;
    s.remove_suffix(suffix.size());
    return true;
}

// The desktop ids a unit may name, most specific first. Launchers name units
// app[-<launcher>]-<id>-<random>.scope or app[-<launcher>]-<id>[@<random>].service, with dashes inside
// the id escaped; snapd names them snap.<snap>.<app>-<uuid>.scope for the entry <snap>_<app>; D-Bus
// activation names them dbus-<bus address>-<bus name>@<n>.service, where an activatable app's bus name
// is its id.
std::vector<std::string> unitAppIds(std::string_view unit) {
    std::vector<std::string> ids;
    if (unit.starts_with("app-")) {
        auto body = unit.substr(4);
        if (cutSuffix(body, ".scope")) {
            auto dash = body.rfind('-');
            if (dash == std::string_view::npos)
                return ids;
            body = body.substr(0, dash);
        } else if (cutSuffix(body, ".service")) {
            body = body.substr(0, body.find('@'));
        } else {
            return ids;
        }
        if (body.empty())
            return ids;
        ids.push_back(unescapeUnit(body));
        if (auto dash = body.find('-'); dash != std::string_view::npos && dash + 1 < body.size())
            ids.push_back(unescapeUnit(body.substr(dash + 1)));
    } else if (unit.starts_with("snap.")) {
        auto body = unit.substr(5);
        constexpr std::size_t uuidLength = 36;
        if (!cutSuffix(body, ".scope") || body.size() <= uuidLength + 1)
            return ids;
        char separator = body[body.size() - uuidLength - 1];
        if (separator != '-' && separator != '.')
            return ids;
        body.remove_suffix(uuidLength + 1);
        auto dot = body.find('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == body.size())
            return ids;
        ids.push_back(std::string(body.substr(0, dot)) + "_" + std::string(body.substr(dot + 1)));
    } else if (unit.starts_with("dbus-")) {
        auto body = unit.substr(5);
        if (!cutSuffix(body, ".service"))
            return ids;
        body = body.substr(0, body.find('@'));
        auto dash = body.find('-');
        if (dash != std::string_view::npos && dash + 1 < body.size())
            ids.push_back(unescapeUnit(body.substr(dash + 1)));
    }
    return ids;
}

// The controlling terminal of /proc/PID/stat when it is a pseudo-terminal (a terminal emulator's or
// ssh's: major 136 to 143 for Unix 98 ptys, 3 for the old BSD ones), else 0.
std::int32_t ptyOf(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return 0;
    auto rest = stat.substr(close + 1);
    // After the name: state, ppid, pgrp, session, tty_nr.
    for (int field = 0; field < 5; ++field) {
        auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return 0;
        rest = rest.substr(start);
        if (field < 4)
            rest = rest.substr(std::min(rest.find(' '), rest.size()));
    }
    long tty = std::strtol(std::string(rest.substr(0, rest.find(' '))).c_str(), nullptr, 10);
    long major = (tty >> 8) & 0xfff;
    return (major >= 136 && major <= 143) || major == 3 ? static_cast<std::int32_t>(tty) : 0;
}

std::string_view baseName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A desktop id or window class names a program that bears it, or the last part of its reverse domain
// name (org.xfce.mousepad), in any case.
bool namesProgram(std::string_view name, std::string_view program) {
    if (name.empty() || program.empty())
        return false;
    return sameLetters(name, program) || sameLetters(name.substr(name.rfind('.') + 1), program);
}

// Keeps of each entry's options only those the others lack: they are what tell the entries apart.
template <typename Program>
void keepDistinctOptions(std::vector<Program>& programs) {
    std::vector<std::string> common = programs.front().options;
    for (const auto& program : programs)
        std::erase_if(common, [&](const std::string& option) {
            return std::find(program.options.begin(), program.options.end(), option) == program.options.end();
        });
    for (auto& program : programs)
        std::erase_if(program.options, [&](const std::string& option) {
            return std::find(common.begin(), common.end(), option) != common.end();
        });
}

// The last part of a reverse domain name id of three parts or more (org.xfce.mousepad); "" for others,
// whose dots belong to the name (python3.11).
std::string_view reverseDomainTail(std::string_view id) {
    if (std::count(id.begin(), id.end(), '.') < 2)
        return {};
    return id.substr(id.rfind('.') + 1);
}

// Folders that hold the programs of many packages; none of them is an app's own.
bool sharedSystemFolder(std::string_view folder) {
    // clang-format off
    static constexpr std::string_view shared[] = {
        "/", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32",
        "/usr", "/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec",
        "/usr/games", "/usr/share",
        "/usr/local", "/usr/local/bin", "/usr/local/sbin", "/usr/local/lib", "/usr/local/libexec", "/usr/local/share",
        "/opt", "/snap", "/snap/bin", "/home", "/tmp", "/var/tmp"};
    // clang-format on
    if (std::find(std::begin(shared), std::end(shared), folder) != std::end(shared))
        return true;
    // The multiarch library folders, such as /usr/lib/x86_64-linux-gnu.
    auto parent = folder.substr(0, folder.rfind('/'));
    return (parent == "/usr/lib" || parent == "/lib" || parent == "/usr/local/lib") &&
           baseName(folder).find("-linux-") != std::string_view::npos;
}

} // namespace

class LinuxAppResolver::Index {
public:
    struct Entry {
        std::string path;
        AppInfo info;
        // The current desktop's menus show it.
        bool shownHere = true;
        std::string startupWMClass;
        // The program its Exec runs, as written, and the options given to it.
        std::string program;
        std::vector<std::string> options;
        // Its id or window class is the program's name.
        bool namesProgram = false;
        // Its program alone makes it the app: it opens no terminal and menus show it.
        bool byProgram = false;
    };

    Index(const LinuxAppResolver& owner, std::uint64_t generation);

    bool foldersChanged() const;
    const Entry* entryWithId(const std::string& id) const;
    const Entry* entryAt(const std::string& path) const;
    const Entry* entryForScript(const ProcSample& process) const;
    const Entry* entryForExecutable(const ProcSample& process) const;
    const Entry* entryForFolder(std::string_view executable) const;
    const Entry* entryMatching(const std::function<bool(const Entry&)>& matches) const;

    std::uint64_t generation() const { return m_generation; }

private:
    struct Program {
        std::size_t entry = 0;
        // Must stand among the process's arguments, when not "".
        std::string operand;
        // The options of its Exec; once indexed, those the other entries of the program lack.
        std::vector<std::string> options;
        // Its desktop id or window class is the program's name.
        bool namesProgram = false;
    };
    // The programs of the entries that run a script, and the interpreter the script names.
    struct Script {
        std::string interpreter;
        std::vector<Program> programs;
    };
    struct Folder {
        std::string path;
        bool exists = false;
        timespec mtime{};
    };

    void addFolder(const std::string& path);
    void addScript(const std::string& script, const Program& program, std::string_view id,
                   std::string_view windowClass, int depth);
    std::optional<std::string> resolveProgram(const std::string& program) const;
    void indexFolders();
    bool sharedFolder(std::string_view folder) const;
    const Program* appOf(const std::vector<Program>& programs, const ProcSample* process) const;

    std::uint64_t m_generation = 0;
    std::string m_home;
    std::vector<std::string> m_searchDirs;
    std::vector<Entry> m_entries;
    // A hidden entry masks its id in folders of lower precedence: it maps to no entry.
    std::unordered_map<std::string, std::optional<std::size_t>> m_byId;
    std::unordered_map<std::string, std::size_t> m_byPath;
    std::unordered_map<std::string, std::vector<Program>> m_byExecutable;
    std::unordered_map<std::string, Script> m_byScript;
    // The interpreters those scripts name: only their processes may run one.
    std::unordered_set<std::string> m_interpreters;
    // The app whose own folder holds its program; none where the programs of several apps lie.
    std::unordered_map<std::string, std::optional<std::size_t>> m_byFolder;
    std::vector<Folder> m_folders;
};

LinuxAppResolver::Paths LinuxAppResolver::Paths::fromEnvironment() {
    Paths paths;
    paths.home = environment::home();
    paths.dataHome = environment::value("XDG_DATA_HOME").value_or("");
    paths.dataDirs = environment::value("XDG_DATA_DIRS").value_or("");
    paths.searchPath = environment::value("PATH").value_or("");
    return paths;
}

LinuxAppResolver::LinuxAppResolver(Paths paths, std::string_view currentDesktop, Locale locale)
    : m_procRoot(withoutTrailingSlashes(paths.procRoot)), m_home(withoutTrailingSlashes(paths.home)),
      m_locale(std::move(locale)) {
    for (auto name : text::split(currentDesktop, ':'))
        if (!name.empty())
            m_desktops.emplace_back(name);
    std::string dataHome = paths.dataHome.starts_with('/')
                               ? withoutTrailingSlashes(paths.dataHome)
                               : withoutTrailingSlashes(paths.home) + "/.local/share";
    auto dataDirs = absoluteEntries(paths.dataDirs);
    if (dataDirs.empty())
        dataDirs = {"/usr/local/share", "/usr/share"};
    dataDirs.insert(dataDirs.begin(), dataHome);
    for (const auto& dir : dataDirs) {
        auto applications = dir + "/applications";
        if (std::find(m_appDirs.begin(), m_appDirs.end(), applications) == m_appDirs.end())
            m_appDirs.push_back(applications);
    }
    m_searchDirs = absoluteEntries(paths.searchPath);
    if (m_searchDirs.empty())
        m_searchDirs = {"/usr/local/bin", "/usr/bin", "/bin"};
}

LinuxAppResolver::~LinuxAppResolver() = default;

std::shared_ptr<const LinuxAppResolver::Index> LinuxAppResolver::build() {
    return std::make_shared<const Index>(*this, ++m_generation);
}

std::shared_ptr<const LinuxAppResolver::Index> LinuxAppResolver::index() {
    if (auto current = m_index.load())
        return current;
    // Two threads that both find none each make one; the first to be done is kept.
    auto made = build();
    std::shared_ptr<const Index> current;
    if (m_index.compare_exchange_strong(current, made))
        return made;
    return current;
}

void LinuxAppResolver::beginPass() {
    auto current = m_index.load();
    if (!current || current->foldersChanged())
        m_index.store(build());
}

std::optional<std::string> LinuxAppResolver::bundlePath(const ProcSample& process) {
    auto placed = placement(process);
    if (placed.terminal != 0)
        return std::nullopt;
    return std::move(placed.bundlePath);
}

AppPlacement LinuxAppResolver::placement(const ProcSample& process) {
    AppPlacement placed;
    std::string dir = m_procRoot + "/" + std::to_string(process.pid);
    placed.terminal = ptyOf(readSmallFile(dir + "/stat"));
    auto cgroup = parseCgroup(readSmallFile(dir + "/cgroup"));
    // A terminal's shells run in scopes of their own inside the terminal's slice.
    if (placed.terminal == 0 && cgroup && cgroup->unit.starts_with("vte-spawn-"))
        placed.terminal = -1;

    auto index = this->index();
    auto found = [&](const Index::Entry* entry) {
        if (entry)
            placed.bundlePath = entry->path;
        return entry != nullptr;
    };
    // What a terminal started shares the terminal's unit: the unit names the terminal, not the program.
    if (cgroup && placed.terminal == 0)
        for (const auto& id : unitAppIds(cgroup->unit))
            if (found(index->entryWithId(id)))
                return placed;
    auto flatpak = readSmallFile(dir + "/root/.flatpak-info");
    if (auto group = keyFileGroup(flatpak, "Application")) {
        if (auto name = group->find("name"); name != group->end())
            if (found(index->entryWithId(std::string(name->second))))
                return placed;
    }
    // Services, the desktop's own plumbing and system services are not apps, whatever they run.
    placed.service = cgroup && (cgroup->isUserService() || cgroup->isDesktopInfrastructure() ||
                                cgroup->path.starts_with("/system.slice/"));
    if (placed.service)
        return placed;
    if (!found(index->entryForScript(process)) && !found(index->entryForExecutable(process)))
        found(index->entryForFolder(process.path));
    return placed;
}

std::optional<AppInfo> LinuxAppResolver::app(const std::string& bundlePath) {
    if (const Index::Entry* entry = index()->entryAt(bundlePath))
        return entry->info;
    return std::nullopt;
}

std::optional<std::string> LinuxAppResolver::bundlePathForAppId(std::string_view appId) {
    if (appId.empty())
        return std::nullopt;
    using Entry = Index::Entry;
    auto index = this->index();
    if (const Entry* entry = index->entryWithId(std::string(appId)))
        return entry->path;
    const std::function<bool(const Entry&)> steps[] = {
        [&](const Entry& entry) { return sameLetters(entry.info.id, appId); },
        [&](const Entry& entry) { return sameLetters(entry.startupWMClass, appId); },
        [&](const Entry& entry) { return sameLetters(reverseDomainTail(entry.info.id), appId); },
        [&](const Entry& entry) { return entry.byProgram && sameLetters(baseName(entry.program), appId); },
    };
    for (const auto& matches : steps)
        if (const Entry* entry = index->entryMatching(matches))
            return entry->path;
    return std::nullopt;
}

LinuxAppResolver::Index::Index(const LinuxAppResolver& owner, std::uint64_t generation)
    : m_generation(generation), m_home(owner.m_home), m_searchDirs(owner.m_searchDirs) {
    for (const auto& dir : owner.m_appDirs) {
        addFolder(dir);
        std::vector<std::string> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_directory(ec))
                addFolder(it->path().string());
            else if (it->path().extension() == ".desktop" && it->is_regular_file(ec))
                files.push_back(it->path().lexically_relative(dir).string());
        }
        std::sort(files.begin(), files.end());
        for (const auto& relative : files) {
            // The desktop file id: the path below the folder, '/' turned into '-'.
            std::string id = relative.substr(0, relative.size() - 8);
            std::replace(id.begin(), id.end(), '/', '-');
            if (m_byId.contains(id))
                continue;
            std::string path = dir + "/" + relative;
            auto parsed = parseDesktopEntry(readSmallFile(path), owner.m_locale);
            if (!parsed)
                continue;
            if (parsed->hidden) {
                m_byId.emplace(id, std::nullopt);
                continue;
            }
            if (parsed->type != "Application")
                continue;
            std::size_t index = m_entries.size();
            auto exec = execProgram(parsed->exec);
            std::optional<std::string> execPath = exec ? resolveProgram(exec->program) : std::nullopt;
            auto names = [&](std::string_view written, std::string_view resolved) {
                return namesProgram(id, baseName(written)) || namesProgram(id, baseName(resolved)) ||
                       namesProgram(parsed->startupWMClass, baseName(written)) ||
                       namesProgram(parsed->startupWMClass, baseName(resolved));
            };
            Entry entry;
            entry.path = path;
            entry.info.id = id;
            entry.info.name = parsed->name;
            entry.info.icon = parsed->icon;
            entry.shownHere = parsed->shownOn(owner.m_desktops);
            entry.startupWMClass = parsed->startupWMClass;
            if (exec) {
                entry.program = exec->program;
                entry.options = exec->options;
                entry.namesProgram = names(exec->program, execPath.value_or(""));
            }
            // An entry that opens a terminal runs a command in it. One kept out of menus opens links or
            // files for another entry's program, or is the desktop's own part (its window manager): its
            // program alone makes no app.
            entry.byProgram = !parsed->terminal && !parsed->noDisplay;
            m_entries.push_back(std::move(entry));
            m_byId.emplace(id, index);
            m_byPath.emplace(path, index);
            if (!m_entries[index].byProgram)
                continue;
            if (execPath) {
                Program program{index, exec->operand, exec->options, m_entries[index].namesProgram};
                m_byExecutable[*execPath].push_back(program);
                addScript(*execPath, program, id, parsed->startupWMClass, 0);
            }
            if (auto tryPath = resolveProgram(parsed->tryExec); tryPath && tryPath != execPath)
                m_byExecutable[*tryPath].push_back(Program{index, "", {}, names(parsed->tryExec, *tryPath)});
        }
    }
    for (auto& [executable, programs] : m_byExecutable)
        keepDistinctOptions(programs);
    for (auto& [path, script] : m_byScript)
        keepDistinctOptions(script.programs);
    indexFolders();
}

// An entry's program may be a script that starts the real one: its process is the app's, and so are the
// programs it runs or execs (a chain of scripts followed a few steps), which take the entry's arguments.
// Those in a shared folder are left out: an interpreter or a tool there is not the app's own.
void LinuxAppResolver::Index::addScript(const std::string& script, const Program& program,
                                        std::string_view id, std::string_view windowClass, int depth) {
    auto text = readFile(script, desktopEntryLimit);
    auto line = text ? shebang(*text) : std::nullopt;
    if (!line)
        return;
    std::optional<std::string> interpreter = resolveProgram(line->interpreter);
    // "#!/usr/bin/env NAME" runs the NAME found in the search path.
    if (interpreter && baseName(*interpreter) == "env")
        interpreter = resolveProgram(line->argument.substr(0, line->argument.find_first_of(" \t")));
    if (!interpreter)
        return;
    auto& entry = m_byScript[script];
    entry.interpreter = *interpreter;
    if (std::none_of(entry.programs.begin(), entry.programs.end(),
                     [&](const Program& known) { return known.entry == program.entry; }))
        entry.programs.push_back(Program{program.entry, "", program.options, program.namesProgram});
    m_interpreters.insert(*interpreter);
    constexpr int chainSteps = 3;
    for (const auto& target : scriptPrograms(*text)) {
        auto path = resolveProgram(target);
        if (!path || *path == script || sharedFolder(std::string_view(*path).substr(0, path->rfind('/'))))
            continue;
        bool named = namesProgram(id, baseName(*path)) || namesProgram(windowClass, baseName(*path));
        auto& programs = m_byExecutable[*path];
        if (std::none_of(programs.begin(), programs.end(),
                         [&](const Program& known) { return known.entry == program.entry; }))
            programs.push_back(Program{program.entry, "", program.options, named});
        if (depth < chainSteps)
            addScript(*path, program, id, windowClass, depth + 1);
    }
}

void LinuxAppResolver::Index::addFolder(const std::string& path) {
    Folder folder;
    folder.path = path;
    struct stat st {};
    folder.exists = ::stat(path.c_str(), &st) == 0;
    if (folder.exists)
        folder.mtime = st.st_mtim;
    m_folders.push_back(std::move(folder));
}

bool LinuxAppResolver::Index::foldersChanged() const {
    for (const auto& folder : m_folders) {
        struct stat st {};
        bool exists = ::stat(folder.path.c_str(), &st) == 0;
        if (exists != folder.exists)
            return true;
        if (exists &&
            (st.st_mtim.tv_sec != folder.mtime.tv_sec || st.st_mtim.tv_nsec != folder.mtime.tv_nsec))
            return true;
    }
    return false;
}

void LinuxAppResolver::Index::indexFolders() {
    for (const auto& [executable, programs] : m_byExecutable) {
        auto folder = std::string_view(executable).substr(0, executable.rfind('/'));
        const Program* app = appOf(programs, nullptr);
        if (folder.empty() || sharedFolder(folder) || !app)
            continue;
        auto [it, added] = m_byFolder.emplace(folder, app->entry);
        if (!added && it->second != app->entry)
            it->second = std::nullopt;
    }
}

bool LinuxAppResolver::Index::sharedFolder(std::string_view folder) const {
    if (sharedSystemFolder(folder) || folder == m_home || folder == m_home + "/bin" ||
        folder == m_home + "/.local/bin")
        return true;
    return std::find(m_searchDirs.begin(), m_searchDirs.end(), folder) != m_searchDirs.end();
}

std::optional<std::string> LinuxAppResolver::Index::resolveProgram(const std::string& program) const {
    if (program.empty())
        return std::nullopt;
    std::string found;
    if (program.find('/') != std::string::npos) {
        if (!program.starts_with('/'))
            return std::nullopt;
        found = program;
    } else {
        for (const auto& dir : m_searchDirs) {
            auto candidate = dir + "/" + program;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                found = candidate;
                break;
            }
        }
    }
    std::error_code ec;
    auto canonical = fs::canonical(found, ec);
    if (ec)
        return std::nullopt;
    return canonical.string();
}

const LinuxAppResolver::Index::Entry* LinuxAppResolver::Index::entryWithId(const std::string& id) const {
    auto it = m_byId.find(id);
    if (it == m_byId.end() || !it->second)
        return nullptr;
    return &m_entries[*it->second];
}

const LinuxAppResolver::Index::Entry* LinuxAppResolver::Index::entryAt(const std::string& path) const {
    auto it = m_byPath.find(path);
    return it == m_byPath.end() ? nullptr : &m_entries[it->second];
}

const LinuxAppResolver::Index::Entry*
LinuxAppResolver::Index::entryMatching(const std::function<bool(const Entry&)>& matches) const {
    std::vector<Program> found;
    for (std::size_t index = 0; index < m_entries.size(); ++index)
        if (const Entry& entry = m_entries[index]; matches(entry))
            found.push_back(Program{index, "", entry.options, entry.namesProgram});
    if (found.empty())
        return nullptr;
    keepDistinctOptions(found);
    const Program* app = appOf(found, nullptr);
    return app ? &m_entries[app->entry] : nullptr;
}

const LinuxAppResolver::Index::Program* LinuxAppResolver::Index::appOf(const std::vector<Program>& programs,
                                                                       const ProcSample* process) const {
    auto first = process ? process->args.begin() + std::min<std::size_t>(1, process->args.size())
                         : std::vector<std::string>::const_iterator{};
    auto last = process ? process->args.end() : first;
    auto given = [&](const std::string& argument) { return std::find(first, last, argument) != last; };
    // Lower ranks first: an entry for the script the process runs; one whose own options the process
    // was started with, the most specific first; then one without options of its own; one shown here;
    // among entries that all add options, one named after the program.
    auto rank = [&](const Program& program) {
        bool claims =
            !program.options.empty() && std::all_of(program.options.begin(), program.options.end(), given);
        return std::tuple(program.operand.empty(), !claims,
                          claims ? -static_cast<long>(program.options.size()) : 0L, !program.options.empty(),
                          !m_entries[program.entry].shownHere,
                          !program.options.empty() && !program.namesProgram);
    };
    // The programs are in file-name order: the first of equal rank wins.
    const Program* best = nullptr;
    for (const auto& program : programs)
        if ((program.operand.empty() || given(program.operand)) && (!best || rank(program) < rank(*best)))
            best = &program;
    return best;
}

const LinuxAppResolver::Index::Entry*
LinuxAppResolver::Index::entryForScript(const ProcSample& process) const {
    if (!m_interpreters.contains(process.path))
        return nullptr;
    // The kernel runs a script as its interpreter, the "#!" line's argument if any, then the script.
    for (std::size_t at = 1; at <= 2 && at < process.args.size(); ++at) {
        const auto& argument = process.args[at];
        if (!argument.starts_with('/'))
            continue;
        std::error_code ec;
        auto script = m_byScript.find(fs::canonical(argument, ec).string());
        if (ec || script == m_byScript.end() || script->second.interpreter != process.path)
            continue;
        const Program* program = appOf(script->second.programs, &process);
        return program ? &m_entries[program->entry] : nullptr;
    }
    return nullptr;
}

const LinuxAppResolver::Index::Entry*
LinuxAppResolver::Index::entryForExecutable(const ProcSample& process) const {
    auto it = m_byExecutable.find(process.path);
    if (it == m_byExecutable.end())
        return nullptr;
    const Program* program = appOf(it->second, &process);
    return program ? &m_entries[program->entry] : nullptr;
}

const LinuxAppResolver::Index::Entry*
LinuxAppResolver::Index::entryForFolder(std::string_view executable) const {
    if (!executable.starts_with('/'))
        return nullptr;
    // The folder of the executable and those above it, up to a shared one.
    for (auto slash = executable.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = executable.rfind('/', slash - 1)) {
        auto folder = executable.substr(0, slash);
        if (sharedFolder(folder))
            return nullptr;
        if (auto it = m_byFolder.find(std::string(folder)); it != m_byFolder.end())
            return it->second ? &m_entries[*it->second] : nullptr;
    }
    return nullptr;
}

} // namespace pelmora::linux_
