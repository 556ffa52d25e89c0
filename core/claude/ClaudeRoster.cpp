#include "core/claude/ClaudeRoster.h"

#include "core/io/Files.h"
#include "core/store/Json.h"

#include <filesystem>
#include <map>

namespace pelmora::ClaudeRoster {

namespace {

struct Seed {
    std::optional<std::string> name;

    static Seed fromJson(const json::Value& value, const std::string& path) {
        json::ObjectReader object(value, path);
        return Seed{object.optional<std::string>("name")};
    }
};

struct Dispatch {
    std::optional<Seed> seed;

    static Dispatch fromJson(const json::Value& value, const std::string& path) {
        json::ObjectReader object(value, path);
        return Dispatch{object.optional<Seed>("seed")};
    }
};

struct Worker {
    std::int32_t pid = 0;
    std::optional<std::int32_t> replPid;
    std::optional<std::string> cwd;
    std::optional<Dispatch> dispatch;

    static Worker fromJson(const json::Value& value, const std::string& path) {
        json::ObjectReader object(value, path);
        Worker worker;
        worker.pid = object.required<std::int32_t>("pid");
        worker.replPid = object.optional<std::int32_t>("replPid");
        worker.cwd = object.optional<std::string>("cwd");
        worker.dispatch = object.optional<Dispatch>("dispatch");
        return worker;
    }
};

// Far above the roster of any number of sessions a person runs.
constexpr std::size_t rosterLimit = 4 << 20;

// The short id names the session's folder under the jobs folder, so it must not lead anywhere else.
bool isFolderName(const std::string& key) {
    return key.find('/') == std::string::npos && key != "." && key != "..";
}

} // namespace

std::vector<ClaudeWorker> parse(std::string_view data,
                                const std::function<bool(const std::string&)>& hasPrompt) {
    auto root = json::parse(data);
    auto workers = json::ObjectReader(root, "").required<std::map<std::string, Worker>>("workers");
    std::vector<ClaudeWorker> sessions;
    sessions.reserve(workers.size());
    for (auto& [key, worker] : workers) {
        if (!isFolderName(key))
            throw json::Error(json::Error::Kind::dataCorrupted, json::joinPath("workers", key),
                              "A session id must be a plain folder name.");
        ClaudeWorker session;
        session.shortID = key;
        if (worker.dispatch && worker.dispatch->seed && worker.dispatch->seed->name &&
            !worker.dispatch->seed->name->empty())
            session.name = std::move(worker.dispatch->seed->name);
        session.cwd = std::move(worker.cwd);
        session.hostPID = worker.pid;
        session.replPID = worker.replPid;
        sessions.push_back(std::move(session));
    }
    // Asked only once the whole roster decoded, so a malformed one touches no file.
    for (auto& session : sessions)
        session.hasPrompt = hasPrompt(session.shortID);
    return sessions;
}

std::vector<ClaudeWorker> load(const std::string& home) {
    auto data = io::readFile(home + "/.claude/daemon/roster.json", rosterLimit);
    if (!data)
        return {};
    auto jobs = home + "/.claude/jobs/";
    try {
        return parse(*data, [&](const std::string& key) {
            std::error_code ignored;
            return std::filesystem::exists(jobs + key + "/state.json", ignored);
        });
    } catch (const json::Error&) {
        return {};
    }
}

} // namespace pelmora::ClaudeRoster
