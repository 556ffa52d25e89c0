#pragma once

#include "app/model/SettingKeys.h"
#include "app/model/WriteBehind.h"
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
    // a setting's are taken, and a value that cannot be read as the key's type is left out.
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

    // From now on writes hold for this run only and the file stays as it is.
    void keepInMemory() { m_inMemory = true; }

private:
    // The argument value, else the stored one; null when neither has the key.
    const json::Value& lookup(std::string_view key) const;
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
