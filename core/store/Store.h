#pragma once

#include "core/history/Moment.h"
#include "core/projects/ParkedProject.h"
#include "core/rules/Rule.h"
#include "core/store/ActivityEntry.h"
#include "core/store/Date.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

namespace pelmora {

// The application's own files, in one folder only its owner can enter. What cannot be read loads as
// empty (the rules as the presets); a save says why it failed. Every load reads the file again; copies
// of a store share the folder. Calls on one folder must not overlap: they may run on any thread, one
// at a time.
class Store {
public:
    // Creates the folder with its parents and sets it to 0700, also when it exists.
    explicit Store(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return m_directory; }

    // What came of replacing a document: why it failed, and where a file that did not decode was kept
    // before it was replaced. When the file there could not be read at all, why not.
    struct Saved {
        Saved() = default;
        Saved(std::error_code error, std::nullopt_t = std::nullopt) : error(error) {}
        Saved(std::error_code error, std::optional<std::filesystem::path> keptAside,
              std::error_code unreadable = {})
            : error(error), keptAside(std::move(keptAside)), unreadable(unreadable) {}

        std::error_code error;
        std::optional<std::filesystem::path> keptAside;
        std::error_code unreadable;
    };
    enum class Document { rules, parked };

    // The stored rules, or the presets when the file is missing or does not decode as a whole.
    std::vector<Rule> loadRules() const;
    // Replaces rules.json; a file that does not decode is kept aside first, as rules.json.damaged or,
    // when that is taken, a numbered rules.json.damaged.N; one that cannot be read (no permission, too
    // large) as rules.json.unreadable.
    Saved saveRules(const std::vector<Rule>& rules) const;

    // The entries among the last `limit` lines, newest first. A damaged line is skipped.
    std::vector<ActivityEntry> loadActivity(std::int64_t limit) const;
    // The same, and whether they are all the file holds: no line before them was left unread.
    struct ActivityTail {
        std::vector<ActivityEntry> entries;
        bool whole = true;
    };
    ActivityTail loadActivityTail(std::size_t limit) const;
    // Hands every entry of the file to `each`, oldest first, reading a piece at a time however long
    // the file. A line whose date `dated` refuses is skipped before it is decoded; a damaged one too.
    void readActivity(const std::function<void(ActivityEntry&& entry)>& each,
                      const std::function<bool(Date date)>& dated = {}) const;
    // Adds the entry as a line; why it could not, also told to the core's log.
    std::error_code append(const ActivityEntry& entry) const;
    void clearActivity() const;

    // Adds the moment as a line; why it could not, also told to the core's log.
    std::error_code append(const Moment& moment) const;
    // The moments at most 24 hours older than `now` and not after it, oldest first. The file is
    // rewritten without the lines dropped (too old, from the future or damaged), keeping the other lines
    // byte for byte.
    std::vector<Moment> loadHistory(Date now) const;
    // Drops from the file, as loading does, the lines loadHistory(now) would drop.
    std::error_code pruneHistory(Date now) const;

    std::vector<ParkedProject> loadParked() const;
    // Replaces parked.json, which holds environments: readable by its owner only, from the first byte.
    // A file that does not decode is kept aside first, as for the rules.
    Saved saveParked(const std::vector<ParkedProject>& projects) const;
    // Keeps the document aside as its next save would, when it is there but does not decode, so that
    // a start that found it so can say so at once: where it was kept, or why it could not be. One that
    // cannot be read is left where it is, and why is said.
    Saved keepAsideIfDamaged(Document document) const;

    // Removes the temporary files that a rewrite killed before its end left here, those older than a
    // minute at `now`.
    void removeLeftovers(Date now) const;

private:
    std::filesystem::path m_directory;
};

} // namespace pelmora
