#include "app/model/AppModel.h"
#include "app/model/Background.h"
#include "app/model/Logging.h"
#include "app/model/UserLocale.h"
#include "core/store/LoweredFile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <algorithm>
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
      m_store(demo ? std::nullopt : std::make_optional<Store>(m_services.paths.store())),
      m_layout(CoreLayout::read(*m_services.machine)),
      m_saving(
          m_store, m_services.defaults, m_services.saveDelay, m_services.writeLimit,
          [this](const std::string& title, const std::string& body) { notify(title, body, std::nullopt); }),
      m_activityLog(m_saving, m_services.clock) {
    m_snapshot = Snapshot::empty(m_services.clock->now());
    m_sampler = std::make_unique<Sampler>(
        Sampler::Sources{m_services.processes, m_services.machine, m_services.apps, m_services.clock,
                         m_services.paths.home().string(), m_layout, m_services.session, m_services.windows});

    if (m_demo) {
        loadDemoWorld();
    } else {
        Date now = m_services.clock->now();
        m_store->removeLeftovers(now);
        m_rules = m_store->loadRules();
        m_moments = m_store->loadHistory(now);
        m_historyPruned = now;
        m_parked = m_store->loadParked();
        m_activityLog.load(*m_store);
        restoreEarlierRun();
        m_saving.keepDamagedAside();
    }
    m_advisor.hybrid = m_layout.efficiency > 0;
    m_advisor.appName = m_lineContext.appNames();

    connect(&m_saving, &Saving::saveErrorChanged, this, &AppModel::saveErrorChanged);
    connect(&m_activityLog, &ActivityLog::changed, this, &AppModel::activityChanged);
    connect(&m_activityLog, &ActivityLog::aroundChanged, this, &AppModel::activityAroundChanged);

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
    m_saving.stop();
    if (m_loop)
        m_loop->request_stop();
    m_front.reset();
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
    // Told when the reason changes, not at each switch.
    auto changed = [this, told = appInFrontUnknown()]() mutable {
        if (auto why = appInFrontUnknown(); why != told) {
            told = std::move(why);
            emit appInFrontUnknownChanged();
        }
    };
    m_front =
        std::make_unique<FrontWatch>(m_services.activations, m_services.clock, std::move(changed), !m_demo);

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (auto refused = restoreAll())
            qCWarning(modelLog, "%s", refused->c_str());
        if (auto unwritten = m_saving.flush(); !unwritten.empty())
            m_saving.tellUnwritten(unwritten);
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

std::string AppModel::appInFrontUnknown() const {
    return m_services.activations->unknownBecause();
}

World AppModel::world() const {
    World world;
    world.rows = m_snapshot.rows;
    if (auto app = m_front->app(); app && !app->bundleID.empty())
        world.frontmostBundleID = app->bundleID;
    // The demo's world is made up, the app in front too. While a window brought to the front is being
    // named, any app may be the one in use.
    world.frontmostKnown = m_demo || m_front->known();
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

std::vector<std::string> AppModel::flushSaves() {
    std::vector<std::string> names;
    for (Written kind : m_saving.flush())
        names.emplace_back(Saving::nameOf(kind));
    return names;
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
        m_saving.save(Written::rules,
                      [rules = m_rules](const Store& store) { return store.saveRules(rules); });
    backUpRules();
    if (changed)
        emit rulesChanged();
}

void AppModel::setParked(std::vector<ParkedProject> parked) {
    bool changed = replace(m_parked, std::move(parked));
    m_saving.save(Written::parked,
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
    m_saving.save(
        Written::lowered,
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
