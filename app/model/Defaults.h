#pragma once

#include "app/model/WriteBehind.h"
#include "core/store/Date.h"
#include "core/store/Json.h"

#include <cstdint>
// For std::chrono's durations: moc cannot parse <chrono> itself.
#include <thread>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// The user settings: a JSON object of typed values in one file, written whole and atomically after every
// change, under an argument domain taken from the command line ("-demo YES", "-renderSnapshots DIR")
// that wins over the file for this run and is never written to it. The writes run on a thread of their
// own, a burst of changes as one write within `delay`; a failed write is tried again at the next change.
//
// A key never written reads as its default; so does a stored value of another type, except for the
// flags read leniently (rulesPaused, backupToICloud, demo), where a number counts as true when it is
// not zero and a text when it starts with Y, y, T, t or a digit 1-9.
class Defaults {
public:
    // A missing or damaged file reads as empty; a damaged one is kept aside before the first write
    // replaces it. `arguments` may be the whole command line: only pairs of "-key value" whose key is
    // one of the settings below are taken, and a value that cannot be read as the key's type is left out.
    explicit Defaults(std::filesystem::path file, const std::vector<std::string>& arguments = {},
                      std::chrono::milliseconds delay = std::chrono::seconds(1));
    // Writes what still waits.
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // What became of a write.
    struct Saved {
        // Why the file could not be written; none when it was.
        std::optional<std::string> error;
        // Where a damaged file was kept before this write replaced it.
        std::optional<std::filesystem::path> keptAside;
    };
    // Called on the writing thread after each write; set it before the first change.
    void onSaved(std::function<void(const Saved&)> handler);
    // Writes what waits and returns once it is written.
    void flush();

    // What "lastSwapWarning" and "lastSuggestionNotice" read before they were ever written.
    static constexpr Date distantPast{-63114076800.0};

    bool showInMenuBar() const;
    void setShowInMenuBar(bool value);
    // Seconds; as stored, the loop keeps it within its own limits.
    std::int64_t openInterval() const;
    void setOpenInterval(std::int64_t seconds);
    bool notifyOnAction() const;
    void setNotifyOnAction(bool value);
    bool notifyAboutSuggestions() const;
    void setNotifyAboutSuggestions(bool value);
    bool warnSwapGrowth() const;
    void setWarnSwapGrowth(bool value);
    bool backupToICloud() const;
    void setBackupToICloud(bool value);
    bool rulesPaused() const;
    void setRulesPaused(bool value);
    // Suggestion ids hidden until a date; empty when any stored value is not a date.
    std::map<std::string, Date> hiddenSuggestions() const;
    void setHiddenSuggestions(const std::map<std::string, Date>& value);
    Date lastSwapWarning() const;
    void setLastSwapWarning(Date value);
    Date lastSuggestionNotice() const;
    void setLastSuggestionNotice(Date value);
    // Raw values of the views' enumerations; the views turn them back into cases.
    std::string activityFilter() const;
    void setActivityFilter(const std::string& value);
    std::string grouping() const;
    void setGrouping(const std::string& value);
    std::int64_t historyRange() const;
    void setHistoryRange(std::int64_t hours);
    std::string statsPeriod() const;
    void setStatsPeriod(const std::string& value);
    // Set by the user only (file or command line), never by the program.
    bool demo() const;
    // The command line's only: a folder saved in the file would make every start render and quit.
    std::optional<std::string> renderSnapshots() const;

    // From now on writes hold for this run only and the file stays as it is.
    void keepInMemory() { m_inMemory = true; }

private:
    // The argument value, else the stored one; null when neither has the key.
    const json::Value& lookup(std::string_view key) const;
    bool flag(std::string_view key, bool fallback) const;
    bool lenientFlag(std::string_view key) const;
    std::int64_t integer(std::string_view key, std::int64_t fallback) const;
    Date date(std::string_view key) const;
    std::string text(std::string_view key, const std::string& fallback) const;
    // Sets the key for this run and has the file written.
    void write(std::string_view key, json::Value value);
    // On the writing thread: rereads the file so that keys written meanwhile by another instance
    // survive, sets the keys changed since the last write and replaces the file.
    void save();

    std::filesystem::path m_file;
    // Changed on the main thread only, under the mutex; read there without it.
    json::Value m_stored;
    json::Value m_arguments;
    bool m_inMemory = false;
    std::mutex m_mutex;
    // The keys changed since the last write, with their values.
    json::Value m_unsaved = json::Value::object();
    std::function<void(const Saved&)> m_onSaved;
    // The writing thread's own: the last write failed.
    bool m_failing = false;
    // Last, so that it writes what waits while the rest is still there.
    WriteBehind m_writes;
};

} // namespace pelmora
