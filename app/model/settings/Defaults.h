#pragma once

#include "app/model/settings/SettingKeys.h"
#include "app/model/storage/WriteBehind.h"
#include "core/store/Date.h"
#include "core/store/Json.h"

#include <cstdint>
// For std::chrono's durations: moc cannot parse <chrono> itself.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pelmora {

// The user settings: a JSON object of typed values in one file, written whole and atomically after every
// change, under an argument domain taken from the command line ("-demo YES", "-renderSnapshots DIR")
// that wins over the file for this run and is never written to it. The writes run on a thread of their
// own, a burst of changes as one write within `delay`; a failed write is tried again at the next change.
// The keys, their types and fallbacks are SettingKeys.h's.
class Defaults {
public:
    // A missing or damaged file reads as empty; a damaged one is kept aside before the first write
    // replaces it. `arguments` may be the whole command line: only pairs of "-key value" whose key is
    // a setting's are taken, and a value that cannot be read as the key's type is left out. A flush
    // waits `limit` at most for the file.
    explicit Defaults(std::filesystem::path file, const std::vector<std::string>& arguments = {},
                      std::chrono::milliseconds delay = std::chrono::seconds(1),
                      std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Writes what still waits, within the limit.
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
    // Called on the writing thread after each write; once this returns, a handler it replaced is not
    // called again.
    void onSaved(std::function<void(const Saved&)> handler);
    // Writes what waits, a write that failed too, and returns once it is written: true, or false when
    // `deadline` (or the limit) came first.
    bool flush(WriteBehind::Clock::time_point deadline);
    bool flush() { return flush(WriteBehind::Clock::now() + m_limit); }
    // "settings" while a write has not reached the file: under way, waiting or failed.
    std::vector<std::string> unwritten() const { return m_writes.unwritten(); }

    // The stored or argument value of a key (SettingKeys.h); the key's fallback when neither holds one
    // of its type.
    bool get(const setting::Flag& key) const;
    std::int64_t get(const setting::Integer& key) const;
    Date get(const setting::Moment& key) const;
    std::string get(const setting::Text& key) const;
    std::map<std::string, Date> get(const setting::Dates& key) const;
    std::optional<std::string> get(const setting::Argument& key) const;
    // Sets the key for this run and has the file written.
    template <class Key>
    void set(const Key& key, const typename Key::Type& value) {
        write(key.name, json::encode(value));
    }

    // What of the command line was not taken as given, and why, each as a sentence that begins with the
    // argument ("-openInterval -5 is outside 2 to 60, …"), in the order given.
    const std::vector<std::string>& argumentProblems() const { return m_argumentProblems; }

    // From now on writes hold for this run only and the file stays as it is.
    void keepInMemory() { m_inMemory = true; }

private:
    // The argument value, else the stored one; null when neither has the key.
    const json::Value& lookup(std::string_view key) const;
    void write(std::string_view key, json::Value value);

    // What the writing thread uses, which may outlive this object when the file's folder hangs.
    struct Shared {
        std::filesystem::path file;
        std::mutex mutex;
        // Changed on the main thread only, under the mutex; read there without it.
        json::Value stored;
        // The keys changed since the last write, with their values.
        json::Value unsaved = json::Value::object();
        // Called under the mutex.
        std::function<void(const Saved&)> onSaved;
        // The writing thread's own: the last write failed.
        bool failing = false;

        // On the writing thread: rereads the file so that keys written meanwhile by another instance
        // survive, sets the keys changed since the last write and replaces the file; true when it did.
        bool save();
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    json::Value m_arguments;
    std::vector<std::string> m_argumentProblems;
    bool m_inMemory = false;
    std::chrono::milliseconds m_limit;
    // Last, so that it writes what waits while the rest is still there.
    WriteBehind m_writes;
};

} // namespace pelmora
