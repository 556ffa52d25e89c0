#include "app/model/AppModel.h"
#include "app/model/Background.h"
#include "app/model/Logging.h"
#include "app/model/UserLocale.h"
#include "core/store/LoweredFile.h"
#include "core/text/LocaleFormat.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace pelmora {

namespace {

// Stores the value; true when it differs from the one it replaced.
template <class T>
bool replace(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

// Stores the value and tells the views, unless it equals the one it replaces.
template <class T>
void assign(AppModel& model, T& field, T value, void (AppModel::*changed)()) {
    if (replace(field, std::move(value)))
        (model.*changed)();
}

} // namespace

// In demo mode the store is never opened, since its contents would be replaced by the made-up world
// anyway and opening it creates its folder.
AppModel::AppModel(AppModelServices services, bool demo, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_lineContext(m_services.apps, m_services.paths.home()), m_demo(demo), m_settings(m_services.defaults),
      m_layout(CoreLayout::read(*m_services.machine)), m_activityTotals(Calendar::current()),
      m_backupWrites(m_services.saveDelay, m_services.writeLimit),
      m_writes(m_services.saveDelay, m_services.writeLimit) {
    m_snapshot = Snapshot::empty(m_services.clock->now());
    m_sampler = std::make_unique<Sampler>(
        Sampler::Sources{m_services.processes, m_services.machine, m_services.apps, m_services.clock,
                         m_services.paths.home().string(), m_layout, m_services.session});

    if (m_demo) {
        loadDemoWorld();
    } else {
        m_store.emplace(m_services.paths.store());
        Date now = m_services.clock->now();
        m_store->removeLeftovers(now);
        m_rules = m_store->loadRules();
        m_moments = m_store->loadHistory(now);
        m_historyPruned = now;
        m_parked = m_store->loadParked();
        loadActivity();
        restoreEarlierRun();
        keepDamagedAside();
    }
    m_advisor.hybrid = m_layout.efficiency > 0;
    m_advisor.appName = m_lineContext.appNames();

    // The persisting properties are settings: a change made through settings() is the model's too.
    connect(&m_settings, &Settings::rulesPausedChanged, this, &AppModel::rulesPausedChanged);
    connect(&m_settings, &Settings::hiddenSuggestionsChanged, this, &AppModel::hiddenSuggestionsChanged);
    connect(&m_settings, &Settings::backupToICloudChanged, this, [this] {
        backUpRules(true);
        emit backupToICloudChanged();
    });

    if (m_services.refusals)
        m_services.refusals->setHandler([this](const std::string& message) {
            QMetaObject::invokeMethod(
                this, [this, message] { collectRefusal(message); }, Qt::QueuedConnection);
        });

    observe();
    restartLoop();
    if (m_services.renderSnapshots)
        m_services.renderSnapshots(*this);
}

AppModel::~AppModel() {
    m_mailbox->close();
    auto deadline = WriteBehind::Clock::now() + m_services.writeLimit;
    m_writes.stop(deadline);
    m_backupWrites.stop(deadline);
    if (m_loop)
        m_loop->request_stop();
    m_services.activations->setActivationHandler({});
    m_services.activations->setChangeHandler({});
    m_services.pressure->setHandler({});
    if (m_services.refusals)
        m_services.refusals->setHandler({});
}

void AppModel::refuse(const std::string& message) {
    if (m_services.refusals)
        m_services.refusals->refuse(message);
}

void AppModel::collectRefusal(const std::string& message) {
    if (std::ranges::find(m_refusals, message) != m_refusals.end())
        return;
    m_refusals.push_back(message);
    if (m_refusals.size() > 1)
        return;
    // After the refusals already on their way, those of the same request.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto& message : std::exchange(m_refusals, {}))
                emit refused(message);
        },
        Qt::QueuedConnection);
}

void AppModel::loadDemoWorld() {
    setMemoryTight(true);
    if (!m_services.demoWorld)
        return;
    DemoWorld world = m_services.demoWorld(m_services.clock->now(), m_services.paths.home(), ::getuid());
    for (auto& [bundlePath, name] : world.appNames)
        m_lineContext.nameApp(bundlePath, std::move(name));
    world.snapshot.protection.selfPID = ::getpid();
    world.snapshot.protection.uid = ::getuid();
    setSnapshot(std::move(world.snapshot));
    setHistory(std::move(world.history));
    setLoadHistory(std::move(world.loadHistory));
    setMoments(std::move(world.moments));
    setRules(std::move(world.rules));
    setActivity(std::move(world.activity));
    setParked(std::move(world.parked));
    setContainers(std::move(world.containers));
    setBranches(std::move(world.branches));
    setPorts(std::move(world.ports));
    setSwapGrowth(world.swapGrowth);
    setSelectedLines(std::move(world.selectedLines));
}

void AppModel::observe() {
    // The activation handler is set before the app in front is read, so that no activation is lost.
    m_services.activations->setActivationHandler([this](const ActiveApp& active) {
        if (active.app)
            m_pendingActivations.emplace_back(active.app->bundlePath, m_services.clock->now());
    });
    m_services.activations->setChangeHandler([this] {
        noteAppInFrontKnown();
        emit appInFrontUnknownChanged();
    });
    noteAppInFrontKnown();

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (auto refused = restoreAll())
            qCWarning(modelLog, "%s", refused->c_str());
        if (auto unwritten = flushSaves(); !unwritten.empty())
            tellUnwritten(unwritten);
    });
    // Kept aside at the first change after start, when the user may be anywhere.
    connect(&m_settings, &Settings::damagedFileKept, this, [this](const std::filesystem::path& keptAs) {
        notify("Settings file damaged",
               "Pelmora could not read its settings file and kept it as " + keptAs.string() +
                   "; settings not changed since are back to their defaults.",
               std::nullopt);
    });

    m_services.pressure->setHandler([model = QPointer<AppModel>(this)] {
        if (model)
            QMetaObject::invokeMethod(
                model.data(), [model] { model->restartLoop(); }, Qt::QueuedConnection);
    });
    m_services.pressure->activate();
}

void AppModel::noteAppInFrontKnown() {
    bool known = m_services.activations->unknownBecause().empty();
    if (known == m_appInFrontKnownSince.has_value())
        return;
    Date now = m_services.clock->now();
    m_appInFrontKnownSince = known ? std::optional(now) : std::nullopt;
    if (auto front = m_services.activations->frontmost(); known && front && front->app)
        m_pendingActivations.emplace_back(front->app->bundlePath, now);
}

std::string AppModel::appInFrontUnknown() const {
    return m_services.activations->unknownBecause();
}

World AppModel::world() const {
    World world;
    world.rows = m_snapshot.rows;
    if (auto front = m_services.activations->frontmost();
        front && front->app && !front->app->bundleID.empty())
        world.frontmostBundleID = front->app->bundleID;
    // The demo's world is made up, the app in front too.
    world.frontmostKnown = m_demo || m_appInFrontKnownSince.has_value();
    world.claudeWorkers = m_snapshot.claude;
    world.protection = m_snapshot.protection;
    world.memoryTight = m_memoryTight;
    return world;
}

Date AppModel::now() const {
    return m_services.clock->now();
}

void AppModel::open(AppSection section) {
    setSection(section);
    ++m_windowRequest;
    emit windowRequestChanged();
}

void AppModel::notify(const std::string& title, const std::string& body, std::optional<AppSection> opening) {
    std::optional<std::string> section;
    if (opening)
        section = std::string(rawValue(*opening));
    m_services.notifications->add(NotificationRequest::make(title, body, std::move(section)));
}

void AppModel::requestNotificationPermission() {
    m_services.notifications->requestAuthorization();
}

void AppModel::showInFileManager(const std::filesystem::path& path) {
    m_services.fileManager->show(path);
}

void AppModel::openFile(const std::filesystem::path& path) {
    m_services.fileManager->open(path);
}

QCoro::Task<bool> AppModel::opensAtLogin() const {
    auto reading = m_loginItem.run<bool>([item = m_services.loginItem] { return item->enabled(); });
    auto delivering = delivered(std::move(reading));
    co_return co_await std::move(delivering);
}

QCoro::Task<AppModel::LoginChange> AppModel::setOpensAtLogin(bool on) {
    auto asking = m_loginItem.run<LoginChange>([item = m_services.loginItem, on] {
        LoginChange change;
        change.error = item->setEnabled(on);
        change.opens = item->enabled();
        return change;
    });
    auto delivering = delivered(std::move(asking));
    co_return co_await std::move(delivering);
}

// One deadline for all three writers, which wait side by side.
std::vector<std::string> AppModel::flushSaves() {
    auto deadline = WriteBehind::Clock::now() + m_services.writeLimit;
    m_writes.flush(deadline);
    m_backupWrites.flush(deadline);
    m_services.defaults->flush(deadline);
    std::vector<std::string> names;
    // A reading of the activity log left unfinished loses nothing.
    for (auto& name : m_writes.unwritten())
        if (name != readingActivity)
            names.push_back(std::move(name));
    for (auto& name : m_backupWrites.unwritten())
        names.push_back(std::move(name));
    for (auto& name : m_services.defaults->unwritten())
        names.push_back(std::move(name));
    return names;
}

namespace {

// What the user is told of a file whose writes fail: its content as the subject of a sentence, what
// follows from the failure, and how quitting names it when it stays unwritten.
struct Loss {
    std::string_view what;
    std::string_view subject;
    std::string_view meaning;
    std::string_view unwritten;
};

constexpr std::string_view keptTrying = "Pelmora keeps trying, and tries once more when it quits; until it "
                                        "succeeds, changes last only while it runs.";
constexpr Loss losses[] = {
    {"rules", "Your rules", keptTrying, "your rules"},
    {"parked projects", "Your parked projects", keptTrying, "your parked projects"},
    {"lowered processes", "The list of processes Pelmora put in the background",
     "Pelmora keeps trying; should it end unexpectedly before it succeeds, its next start cannot give them "
     "their priority back.",
     "the list of processes it put in the background"},
    {"activity", "Your activity log", "New entries show in Activity until Pelmora quits.",
     "the latest activity"},
    {"history", "Your history", "New minutes show in History until Pelmora quits.", "the latest history"},
    {"rules backup", "The rules backup", "", "the rules backup in your sync folder"},
    {"settings", "Your settings", "", "your settings"},
};

const Loss& lossOf(const std::string& what) {
    for (const auto& loss : losses)
        if (loss.what == what)
            return loss;
    return losses[0];
}

} // namespace

void AppModel::saveLater(const std::string& what, std::function<Store::Saved(const Store&)> save,
                         WriteBehind::Due due) {
    if (!m_store)
        return;
    m_writes.post(
        what,
        [this, mailbox = m_mailbox, what, save = std::move(save), store = *m_store] {
            auto result = save(store);
            mailbox->post([this, what, result] { saved(what, result); });
            return !result.error;
        },
        due);
}

void AppModel::appendLater(const std::string& what, std::function<std::error_code(const Store&)> append) {
    if (!m_store)
        return;
    m_writes.add(what, [this, mailbox = m_mailbox, what, append = std::move(append), store = *m_store] {
        Store::Saved result{append(store), std::nullopt};
        mailbox->post([this, what, result] { saved(what, result); });
        return !result.error;
    });
}

// Found at start rather than at the next change, which may be days away while what the file held is
// missing from the lists already.
void AppModel::keepDamagedAside() {
    using Document = Store::Document;
    for (auto [document, what] : {std::pair{Document::rules, "rules"}, {Document::parked, "parked projects"}})
        m_writes.add(what, [this, mailbox = m_mailbox, document, what = std::string(what), store = *m_store] {
            auto result = store.keepAsideIfDamaged(document);
            if (result.error)
                qCWarning(modelLog, "Could not keep the damaged %s file aside: %s", what.c_str(),
                          result.error.message().c_str());
            if (result.keptAside)
                mailbox->post([this, what, keptAs = *result.keptAside] { keptAside(what, keptAs); });
            return true;
        });
}

// Told as a damaged settings file is.
void AppModel::keptAside(const std::string& what, const std::filesystem::path& keptAs) {
    qCWarning(modelLog, "The damaged %s file was kept as %s", what.c_str(), keptAs.c_str());
    std::string title = what + " file damaged";
    title.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(title.front())));
    notify(title,
           "Pelmora could not read its " + what + " file and kept it as " + keptAs.string() + "; " + what +
               " that were only in that file are not in the list.",
           std::nullopt);
}

// The rules and the parked projects are the documents whose failure saveError tells.
void AppModel::saved(const std::string& what, const Store::Saved& result) {
    if (result.keptAside)
        keptAside(what, *result.keptAside);
    bool document = what == "rules" || what == "parked projects";
    if (!result.error) {
        m_failing.erase(what);
        if (document && !m_failing.contains("rules") && !m_failing.contains("parked projects"))
            setSaveError(std::nullopt);
        return;
    }
    if (!m_failing.insert(what).second)
        return;
    const Loss& loss = lossOf(what);
    std::string reason = std::string(loss.subject) + " could not be saved: " + result.error.message() + ".";
    qCWarning(modelLog, "%s", reason.c_str());
    notify("Pelmora could not save", reason + " " + std::string(loss.meaning), std::nullopt);
    if (document)
        setSaveError(std::move(reason));
}

void AppModel::tellUnwritten(const std::vector<std::string>& names) {
    std::vector<std::string> phrases;
    for (const auto& name : names)
        phrases.emplace_back(lossOf(name).unwritten);
    std::string line = "Pelmora quit without writing " + LocaleFormat::list(phrases, userLocale()) + ".";
    qCWarning(modelLog, "%s", line.c_str());
    notify("Pelmora could not save", line, std::nullopt);
}

void AppModel::updateVisibility(bool anyWindowVisible) {
    if (anyWindowVisible == m_windowVisible)
        return;
    m_windowVisible = anyWindowVisible;
    if (m_windowVisible)
        restartLoop();
}

void AppModel::setRules(std::vector<Rule> rules) {
    changeRules(std::move(rules), true);
}

void AppModel::changeRules(std::vector<Rule> rules, bool save) {
    bool changed = replace(m_rules, std::move(rules));
    if (save)
        saveLater("rules", [rules = m_rules](const Store& store) { return store.saveRules(rules); });
    backUpRules();
    if (changed)
        emit rulesChanged();
}

void AppModel::setParked(std::vector<ParkedProject> parked) {
    bool changed = replace(m_parked, std::move(parked));
    saveLater("parked projects",
              [parked = m_parked](const Store& store) { return store.saveParked(parked); });
    if (changed)
        emit parkedChanged();
}

void AppModel::setRulesPaused(bool paused) {
    m_settings.setRulesPaused(paused);
}

// A change backs up through the settings' signal; an unchanged value backs up here.
void AppModel::setBackupToICloud(bool on) {
    bool before = m_settings.backupToICloud();
    m_settings.setBackupToICloud(on);
    if (m_settings.backupToICloud() == before)
        backUpRules(true);
}

void AppModel::setHiddenSuggestions(std::map<std::string, Date> hidden) {
    m_settings.setHiddenSuggestions(hidden);
}

void AppModel::setSaveError(std::optional<std::string> value) {
    assign(*this, m_saveError, std::move(value), &AppModel::saveErrorChanged);
}

// Views are told of every new sample: a snapshot has no equality.
void AppModel::setSnapshot(Snapshot snapshot) {
    m_snapshot = std::move(snapshot);
    m_lines.clear();
    emit snapshotChanged();
}

std::shared_ptr<const std::vector<Line>> AppModel::lines(Grouping grouping,
                                                         const std::vector<LineComparator>& order) const {
    std::shared_ptr<const std::vector<Line>> asBuilt;
    for (const auto& made : m_lines) {
        if (made.grouping == grouping && made.order == order)
            return made.lines;
        if (made.grouping == grouping && made.order.empty())
            asBuilt = made.lines;
    }
    // A sorted order starts from the lines as built when another view made them already; otherwise
    // building again costs less than a copy kept for a view that may never ask.
    auto lines = std::make_shared<const std::vector<Line>>(Line::sorted(
        asBuilt ? *asBuilt
                : Line::build(m_snapshot.rows, grouping, m_snapshot.memory.compressionRatio, m_lineContext),
        order, m_lineContext));
    m_lines.push_back({grouping, order, lines});
    return lines;
}

// Each sample adds a point, so comparing the series with the last ones would only cost.
void AppModel::setHistory(Histories::Series value) {
    m_history = std::move(value);
    emit historyChanged();
}

void AppModel::setLoadHistory(std::vector<LoadPoint> value) {
    assign(*this, m_loadHistory, std::move(value), &AppModel::loadHistoryChanged);
}

void AppModel::setMoments(std::vector<Moment> value) {
    assign(*this, m_moments, std::move(value), &AppModel::momentsChanged);
}

void AppModel::setSwapGrowth(std::optional<std::int64_t> value) {
    assign(*this, m_swapGrowth, std::move(value), &AppModel::swapGrowthChanged);
}

void AppModel::setReadBack(std::optional<std::uint64_t> value) {
    assign(*this, m_readBack, std::move(value), &AppModel::readBackChanged);
}

void AppModel::setMemoryTight(bool value) {
    assign(*this, m_memoryTight, std::move(value), &AppModel::memoryTightChanged);
}

void AppModel::setLowered(std::map<std::int32_t, Lowered> value) {
    if (!replace(m_lowered, std::move(value)))
        return;
    std::erase_if(m_restoreRefused, [this](std::int32_t pid) { return !m_lowered.contains(pid); });
    saveLowered();
    emit loweredChanged();
}

// The set on disk follows every change without waiting out the delay, so that a run that ends without
// restoring, even killed, leaves it behind.
void AppModel::saveLowered() {
    saveLater(
        "lowered processes",
        [lowered = m_lowered](const Store& store) {
            return Store::Saved{LoweredFile::save(store.directory(), lowered), std::nullopt};
        },
        WriteBehind::Due::soon);
}

void AppModel::setContainers(std::vector<Container> value) {
    assign(*this, m_containers, std::move(value), &AppModel::containersChanged);
}

void AppModel::setBranches(std::map<std::string, BranchStatus> value) {
    assign(*this, m_branches, std::move(value), &AppModel::branchesChanged);
}

void AppModel::setPorts(std::map<std::int32_t, std::vector<int>> value) {
    assign(*this, m_ports, std::move(value), &AppModel::portsChanged);
}

void AppModel::setLaunchdPIDs(std::set<std::int32_t> value) {
    assign(*this, m_launchdPIDs, std::move(value), &AppModel::launchdPIDsChanged);
}

void AppModel::setSuggestions(std::vector<Suggestion> value) {
    assign(*this, m_suggestions, std::move(value), &AppModel::suggestionsChanged);
}

void AppModel::setBackupError(std::optional<std::string> value) {
    assign(*this, m_backupError, std::move(value), &AppModel::backupErrorChanged);
}

void AppModel::setSection(AppSection value) {
    assign(*this, m_section, std::move(value), &AppModel::sectionChanged);
}

void AppModel::setSelectedRule(std::optional<Uuid> value) {
    assign(*this, m_selectedRule, std::move(value), &AppModel::selectedRuleChanged);
}

void AppModel::setSelectedLines(std::set<std::string> value) {
    assign(*this, m_selectedLines, std::move(value), &AppModel::selectedLinesChanged);
}

void AppModel::setImporting(bool value) {
    assign(*this, m_importing, std::move(value), &AppModel::importingChanged);
}

void AppModel::setExporting(std::optional<std::vector<Rule>> value) {
    assign(*this, m_exporting, std::move(value), &AppModel::exportingChanged);
}

void AppModel::setImportMessage(std::optional<std::string> value) {
    assign(*this, m_importMessage, std::move(value), &AppModel::importMessageChanged);
}

} // namespace pelmora
