#include "core/platform/linux/LinuxAppResolver.h"

#include "core/platform/linux/Cgroup.h"
#include "core/platform/linux/DesktopEntry.h"
#include "core/platform/linux/Environment.h"
#include "core/platform/linux/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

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

// The controlling terminal of /proc/PID/stat is a pseudo-terminal (a terminal emulator's or ssh's):
// major 136 to 143 for Unix 98 ptys, 3 for the old BSD ones.
bool controlledByPty(std::string_view stat) {
    auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return false;
    auto rest = stat.substr(close + 1);
    // After the name: state, ppid, pgrp, session, tty_nr.
    for (int field = 0; field < 5; ++field) {
        auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return false;
        rest = rest.substr(start);
        if (field < 4)
            rest = rest.substr(std::min(rest.find(' '), rest.size()));
    }
    long tty = std::strtol(std::string(rest.substr(0, rest.find(' '))).c_str(), nullptr, 10);
    long major = (tty >> 8) & 0xfff;
    return (major >= 136 && major <= 143) || major == 3;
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

void LinuxAppResolver::beginPass() {
    std::lock_guard lock(m_mutex);
    m_checkDue = true;
}

std::optional<std::string> LinuxAppResolver::bundlePath(const ProcSample& process) {
    std::string dir = m_procRoot + "/" + std::to_string(process.pid);
    if (controlledByPty(readSmallFile(dir + "/stat")))
        return std::nullopt;

    std::lock_guard lock(m_mutex);
    ensureIndex();
    auto placement = parseCgroup(readSmallFile(dir + "/cgroup"));
    if (placement) {
        // A terminal's shells run in scopes of their own inside the terminal's slice.
        if (placement->unit.starts_with("vte-spawn-"))
            return std::nullopt;
        for (const auto& id : unitAppIds(placement->unit))
            if (const Entry* entry = entryWithId(id))
                return entry->path;
    }
    auto flatpak = readSmallFile(dir + "/root/.flatpak-info");
    if (auto group = keyFileGroup(flatpak, "Application")) {
        if (auto name = group->find("name"); name != group->end())
            if (const Entry* entry = entryWithId(std::string(name->second)))
                return entry->path;
    }
    // Services, the desktop's own plumbing and system services are not apps, whatever they run.
    if (placement && (placement->isUserService() || placement->isDesktopInfrastructure() ||
                      placement->path.starts_with("/system.slice/")))
        return std::nullopt;
    if (const Entry* entry = entryForExecutable(process))
        return entry->path;
    if (const Entry* entry = entryForFolder(process.path))
        return entry->path;
    return std::nullopt;
}

std::optional<AppInfo> LinuxAppResolver::app(const std::string& bundlePath) {
    std::lock_guard lock(m_mutex);
    ensureIndex();
    auto it = m_byPath.find(bundlePath);
    if (it == m_byPath.end())
        return std::nullopt;
    return m_entries[it->second].info;
}

void LinuxAppResolver::ensureIndex() {
    bool stale = !m_built || (m_checkDue && foldersChanged());
    m_checkDue = false;
    if (stale)
        rebuild();
    m_built = true;
}

void LinuxAppResolver::addFolder(const std::string& path) {
    Folder folder;
    folder.path = path;
    struct stat st {};
    folder.exists = ::stat(path.c_str(), &st) == 0;
    if (folder.exists)
        folder.mtime = st.st_mtim;
    m_folders.push_back(std::move(folder));
}

bool LinuxAppResolver::foldersChanged() const {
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

void LinuxAppResolver::rebuild() {
    ++m_generation;
    m_entries.clear();
    m_byId.clear();
    m_byPath.clear();
    m_byExecutable.clear();
    m_byFolder.clear();
    m_folders.clear();
    for (const auto& dir : m_appDirs) {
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
            auto parsed = parseDesktopEntry(readSmallFile(path), m_locale);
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
            entry.shownHere = parsed->shownOn(m_desktops);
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
            if (execPath)
                m_byExecutable[*execPath].push_back(
                    Program{index, exec->operand, exec->options, m_entries[index].namesProgram});
            if (auto tryPath = resolveProgram(parsed->tryExec); tryPath && tryPath != execPath)
                m_byExecutable[*tryPath].push_back(Program{index, "", {}, names(parsed->tryExec, *tryPath)});
        }
    }
    for (auto& [executable, programs] : m_byExecutable)
        keepDistinctOptions(programs);
    indexFolders();
}

void LinuxAppResolver::indexFolders() {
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

bool LinuxAppResolver::sharedFolder(std::string_view folder) const {
    if (sharedSystemFolder(folder) || folder == m_home || folder == m_home + "/bin" ||
        folder == m_home + "/.local/bin")
        return true;
    return std::find(m_searchDirs.begin(), m_searchDirs.end(), folder) != m_searchDirs.end();
}

std::optional<std::string> LinuxAppResolver::resolveProgram(const std::string& program) const {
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

const LinuxAppResolver::Entry* LinuxAppResolver::entryWithId(const std::string& id) const {
    auto it = m_byId.find(id);
    if (it == m_byId.end() || !it->second)
        return nullptr;
    return &m_entries[*it->second];
}

std::optional<std::string> LinuxAppResolver::bundlePathForAppId(std::string_view appId) {
    if (appId.empty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    ensureIndex();
    if (const Entry* entry = entryWithId(std::string(appId)))
        return entry->path;
    const std::function<bool(const Entry&)> steps[] = {
        [&](const Entry& entry) { return sameLetters(entry.info.id, appId); },
        [&](const Entry& entry) { return sameLetters(entry.startupWMClass, appId); },
        [&](const Entry& entry) { return sameLetters(reverseDomainTail(entry.info.id), appId); },
        [&](const Entry& entry) { return entry.byProgram && sameLetters(baseName(entry.program), appId); },
    };
    for (const auto& matches : steps)
        if (const Entry* entry = entryMatching(matches))
            return entry->path;
    return std::nullopt;
}

const LinuxAppResolver::Entry*
LinuxAppResolver::entryMatching(const std::function<bool(const Entry&)>& matches) const {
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

const LinuxAppResolver::Program* LinuxAppResolver::appOf(const std::vector<Program>& programs,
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

const LinuxAppResolver::Entry* LinuxAppResolver::entryForExecutable(const ProcSample& process) const {
    auto it = m_byExecutable.find(process.path);
    if (it == m_byExecutable.end())
        return nullptr;
    const Program* program = appOf(it->second, &process);
    return program ? &m_entries[program->entry] : nullptr;
}

const LinuxAppResolver::Entry* LinuxAppResolver::entryForFolder(std::string_view executable) const {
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
