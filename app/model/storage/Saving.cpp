#include "app/model/storage/Saving.h"
#include "app/model/Logging.h"
#include "app/model/storage/RulesFileRead.h"
#include "app/model/text/UserLocale.h"
#include "core/text/LocaleFormat.h"

#include <cctype>

namespace pelmora {

namespace {

// What the user is told of a kind of write that fails: its content as the subject of a sentence, what
// failed of it, what follows from the failure, and how quitting names it when it stays unwritten.
struct Loss {
    std::string_view name;
    std::string_view subject;
    std::string_view failed;
    std::string_view meaning;
    std::string_view unwritten;
};

constexpr std::string_view keptTrying = "Pelmora keeps trying, and tries once more when it quits; until it "
                                        "succeeds, changes last only while it runs.";

// Every kind has its own row, so that none is told as another.
constexpr Loss lossOf(Written kind) {
    switch (kind) {
    case Written::rules:
        return {"rules", "Your rules", "could not be saved", keptTrying, "your rules"};
    case Written::parked:
        return {"parked projects", "Your parked projects", "could not be saved", keptTrying,
                "your parked projects"};
    case Written::lowered:
        return {
            "lowered processes", "The list of processes Pelmora put in the background", "could not be saved",
            "Pelmora keeps trying; should it end unexpectedly before it succeeds, its next start cannot give "
            "them their priority back.",
            "the list of processes it put in the background"};
    case Written::activity:
        return {"activity", "Your activity log", "could not be saved",
                "New entries show in Activity until Pelmora quits.", "the latest activity"};
    case Written::history:
        return {"history", "Your history", "could not be saved",
                "New minutes show in History until Pelmora quits.", "the latest history"};
    case Written::historyPrune:
        return {"history pruning", "Your history", "could not be pruned to a day",
                "Pelmora keeps trying; until it succeeds, the file keeps minutes older than a day.",
                "the pruning of your history"};
    case Written::rulesBackup:
        return {"rules backup", "The rules backup", "could not be saved", "",
                "the rules backup in your sync folder"};
    case Written::settings:
        return {"settings", "Your settings", "could not be saved", "", "your settings"};
    }
    return {};
}

constexpr Written kinds[] = {Written::rules,       Written::parked,  Written::lowered,
                             Written::activity,    Written::history, Written::historyPrune,
                             Written::rulesBackup, Written::settings};

std::optional<Written> kindNamed(std::string_view name) {
    for (Written kind : kinds)
        if (lossOf(kind).name == name)
            return kind;
    return std::nullopt;
}

// The writer's name of the jobs that write nothing.
constexpr std::string_view inLineName = "in line";

bool isDocument(Written kind) {
    return kind == Written::rules || kind == Written::parked;
}

} // namespace

Saving::Saving(std::optional<Store> store, std::shared_ptr<Defaults> defaults,
               std::chrono::milliseconds delay, std::chrono::milliseconds limit, Notify notify,
               QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_defaults(std::move(defaults)), m_limit(limit),
      m_notify(std::move(notify)), m_backupWrites(delay, limit), m_writes(delay, limit) {}

Saving::~Saving() {
    stop();
}

std::vector<std::string> Saving::names(const std::vector<Written>& kinds) {
    std::vector<std::string> names;
    for (Written kind : kinds)
        names.emplace_back(nameOf(kind));
    return names;
}

std::string_view Saving::nameOf(Written kind) {
    return lossOf(kind).name;
}

void Saving::stop() {
    m_mailbox->close();
    auto deadline = WriteBehind::Clock::now() + m_limit;
    m_writes.stop(deadline);
    m_backupWrites.stop(deadline);
}

void Saving::save(Written kind, std::function<Store::Saved(const Store&)> write, WriteBehind::Due due) {
    if (!m_store)
        return;
    m_writes.post(
        std::string(nameOf(kind)),
        [this, mailbox = m_mailbox, kind, write = std::move(write), store = *m_store] {
            auto result = write(store);
            mailbox->post([this, kind, result] { written(kind, result); });
            return !result.error;
        },
        due);
}

void Saving::append(Written kind, std::function<std::error_code(const Store&)> write) {
    if (!m_store)
        return;
    m_writes.add(std::string(nameOf(kind)), [this, mailbox = m_mailbox, lost = m_lost, kind,
                                             write = std::move(write), store = *m_store] {
        Store::Saved result{write(store), std::nullopt};
        if (result.error) {
            std::lock_guard lock(lost->mutex);
            lost->kinds.insert(kind);
        }
        mailbox->post([this, kind, result] { written(kind, result); });
        return !result.error;
    });
}

std::optional<Store::Saved> Saving::saveNow(Written kind, std::function<Store::Saved(const Store&)> write) {
    if (!m_store)
        return Store::Saved{};
    // The writer's own: it may still be writing when the wait gives up.
    auto result = std::make_shared<Store::Saved>();
    m_writes.add(
        std::string(nameOf(kind)),
        [result, write = std::move(write), store = *m_store] {
            *result = write(store);
            return !result->error;
        },
        WriteBehind::Due::soon);
    if (!m_writes.flush(WriteBehind::Clock::now() + m_limit))
        return std::nullopt;
    if (result->keptAside)
        keptAside(kind, result->keptAside, result->unreadable);
    if (!result->error)
        written(kind, {});
    return *result;
}

void Saving::inLine(std::function<void(const Store&)> job) {
    if (!m_store)
        return;
    m_writes.add(
        std::string(inLineName),
        [job = std::move(job), store = *m_store] {
            job(store);
            return true;
        },
        WriteBehind::Due::soon);
}

// Found at start rather than at the next change, which may be days away while what the file held is
// missing from the lists already.
void Saving::keepDamagedAside() {
    using Document = Store::Document;
    for (auto [document, kind] :
         {std::pair{Document::rules, Written::rules}, {Document::parked, Written::parked}})
        inLine([this, mailbox = m_mailbox, document, kind](const Store& store) {
            auto result = store.keepAsideIfDamaged(document);
            if (result.error)
                qCWarning(modelLog, "Could not keep the damaged %s file aside: %s", nameOf(kind).data(),
                          result.error.message().c_str());
            if (result.keptAside || result.unreadable)
                mailbox->post([this, kind, result] { keptAside(kind, result.keptAside, result.unreadable); });
        });
}

// Written by a thread of its own, where a sync folder that hangs keeps neither a window nor the store's
// files waiting, and a burst of changes writes the file once. A failure is not tried again: the next
// change writes the file anew.
void Saving::backUp(Backup write, std::function<void(std::optional<std::string>)> done, bool soon) {
    m_backupWrites.post(
        std::string(nameOf(Written::rulesBackup)),
        [mailbox = m_mailbox, write = std::move(write), done = std::move(done)] {
            if (auto error = write())
                mailbox->post([done, error = *error] { done(error); });
            return true;
        },
        soon ? WriteBehind::Due::soon : WriteBehind::Due::later);
}

// One deadline for all three writers, which wait side by side.
std::vector<Written> Saving::flush() {
    return flush(WriteBehind::Clock::now() + m_limit);
}

std::vector<Written> Saving::flush(WriteBehind::Clock::time_point deadline) {
    m_writes.flush(deadline);
    m_backupWrites.flush(deadline);
    if (m_defaults)
        m_defaults->flush(deadline);
    std::vector<Written> unwritten;
    auto note = [&](Written kind) {
        if (std::ranges::find(unwritten, kind) == unwritten.end())
            unwritten.push_back(kind);
    };
    // A job in line writes nothing: one left unfinished loses nothing.
    for (const auto& name : m_writes.unwritten())
        if (auto kind = kindNamed(name))
            note(*kind);
    {
        std::lock_guard lock(m_lost->mutex);
        for (Written kind : m_lost->kinds)
            note(kind);
    }
    if (!m_backupWrites.unwritten().empty())
        note(Written::rulesBackup);
    if (m_defaults && !m_defaults->unwritten().empty())
        note(Written::settings);
    return unwritten;
}

void Saving::tellUnwritten(const std::vector<Written>& unwritten) {
    std::vector<std::string> phrases;
    for (Written kind : unwritten)
        phrases.emplace_back(lossOf(kind).unwritten);
    std::string line = "Pelmora quit without writing " + LocaleFormat::list(phrases, userLocale()) + ".";
    qCWarning(modelLog, "%s", line.c_str());
    m_notify("Pelmora could not save", line);
}

// Told as a damaged settings file is. A file that could not be read at all is no damaged one: it is
// told as such, and stays where it is until a save needs its place.
void Saving::keptAside(Written kind, const std::optional<std::filesystem::path>& keptAs,
                       std::error_code unreadable) {
    std::string what(nameOf(kind));
    std::string title = what + (unreadable ? " file could not be read" : " file damaged");
    title.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(title.front())));
    if (!unreadable) {
        qCWarning(modelLog, "The damaged %s file was kept as %s", what.c_str(), keptAs->c_str());
        m_notify(title, "Pelmora could not read its " + what + " file and kept it as " + keptAs->string() +
                            "; " + what + " that were only in that file are not in the list.");
        return;
    }
    std::string body;
    if (!keptAs) {
        auto file = m_store->directory() / (kind == Written::rules ? "rules.json" : "parked.json");
        body = "Pelmora's " + what + " file " + file.string() +
               " could not be read: " + readFailure(unreadable) + ". It is left as it is; " + what +
               " that are only in that file are not in the list.";
    } else {
        body = "Pelmora's " + what + " file could not be read (" + readFailure(unreadable) +
               ") and was kept as " + keptAs->string() + "; " + what +
               " that were only in that file are not in the list.";
    }
    qCWarning(modelLog, "%s", body.c_str());
    m_notify(title, body);
}

// The rules and the parked projects are the documents whose failure saveError tells.
void Saving::written(Written kind, const Store::Saved& result) {
    if (result.keptAside)
        keptAside(kind, result.keptAside, result.unreadable);
    if (!result.error) {
        m_failing.erase(kind);
        if (isDocument(kind) && !m_failing.contains(Written::rules) && !m_failing.contains(Written::parked))
            setSaveError(std::nullopt);
        return;
    }
    if (!m_failing.insert(kind).second)
        return;
    const Loss loss = lossOf(kind);
    std::string reason =
        std::string(loss.subject) + " " + std::string(loss.failed) + ": " + result.error.message() + ".";
    qCWarning(modelLog, "%s", reason.c_str());
    m_notify("Pelmora could not save", reason + " " + std::string(loss.meaning));
    if (isDocument(kind))
        setSaveError(std::move(reason));
}

void Saving::setSaveError(std::optional<std::string> error) {
    if (error == m_saveError)
        return;
    m_saveError = std::move(error);
    emit saveErrorChanged();
}

} // namespace pelmora
