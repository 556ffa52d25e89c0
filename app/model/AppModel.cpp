/*
 * Builds every part of the model in member order, each taking references to parts built before it.
 * It then fills them from either the made-up world or the store, and wires the callbacks that let
 * the lines see the app in front and let process control find demo ports. observe() hooks
 * quitting, settings damage and memory pressure to the main thread, and the loop starts last. The
 * destructor stops the work, the writers and the loop, then drops the rule runner before the front
 * watch it refers to.
 */
#include "app/model/AppModel.h"
#include "app/model/Changed.h"
#include "app/model/Logging.h"
#include "app/model/Quitting.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace pelmora {

// In demo mode the store is never opened, since its contents would be replaced by the made-up world
// anyway and opening it creates its folder.
AppModel::AppModel(AppModelServices services, bool demo, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_demo(demo), m_settings(m_services.defaults),
      m_saving(demo ? std::nullopt : std::make_optional<Store>(m_services.paths.store()), m_services.defaults,
               m_services.saveDelay, m_services.writeLimit,
               [this](const std::string& title, const std::string& body) {
                   // m_desktop is built after m_saving, so this callback must not run while
                   // m_saving itself is being constructed.
                   m_desktop.notify(title, body, std::nullopt);
               }),
      m_work(m_services.clock),
      m_desktop({m_services.notifications, m_services.fileManager, m_services.loginItem, m_services.refusals},
                m_work),
      m_lines(m_services.apps, m_services.paths.home(), m_services.clock,
              CoreLayout::read(*m_services.machine)),
      m_control({m_services.clock, m_services.processes, m_services.apps, m_services.priority,
                 m_services.processSignals, m_services.runningApps, m_services.log},
                m_work, m_lines, m_desktop, m_saving, m_demo),
      m_machine(m_saving, m_lines), m_ruleBook(m_saving, m_settings, m_navigation),
      m_suggestions(m_lines, m_settings, m_control), m_activityLog(m_saving, m_services.clock),
      m_projects({m_services.clock, m_services.processes, m_services.commands, m_services.reaper,
                  m_services.docker, m_services.paths.logs(), m_services.launchdPIDs},
                 m_work, m_lines, m_control, m_desktop, m_saving, m_demo),
      m_backup(m_services.paths, m_services.clock, m_saving, m_settings, m_ruleBook, m_demo) {
    // The sampler gets the core layout already read into m_lines, so both count the same cores.
    m_sampler = std::make_unique<Sampler>(Sampler::Sources{
        m_services.processes, m_services.machine, m_services.apps, m_services.clock,
        m_services.paths.home().string(), m_lines.coreLayout(), m_services.session, m_services.windows});

    // Exactly one source fills the parts: the made-up world in demo mode, the store otherwise.
    if (m_demo) {
        loadDemoWorld();
    } else {
        // Outside demo mode m_saving was always given a Store, so dereferencing it here is valid.
        const Store& store = *m_saving.store();
        Date now = m_services.clock->now();
        // The same moment serves both removing leftovers and loading the machine history.
        store.removeLeftovers(now);
        m_ruleBook.setSavedRules(store.loadRules());
        m_machine.load(store, now);
        m_projects.setSavedParked(store.loadParked());
        m_activityLog.load(store);
        // Runs after the store is loaded, so priorities lowered by an earlier run are restored
        // before the loop's first tick.
        m_control.restoreEarlierRun();
        m_saving.keepDamagedAside();
    }
    // The advisor treats the machine as hybrid only with at least one efficiency core: 4 gives
    // true, 0 gives false.
    m_advisor.hybrid = m_lines.coreLayout().efficiency > 0;
    m_advisor.appName = m_lines.lineContext().appNames();
    // The callback dereferences m_front, which observe() creates below, so it must not be invoked
    // before then.
    m_lines.setAboutTheWorld([this](World& world) {
        if (auto app = m_front->app(); app && !app->bundleID.empty())
            world.frontmostBundleID = app->bundleID;
        // The demo's world is made up, the app in front too. While a window brought to the front is
        // being named, any app may be the one in use.
        world.frontmostKnown = m_demo || m_front->known();
        world.memoryTight = m_machine.memoryTight();
    });

    // A pid the projects list no ports for gets an empty vector rather than an error.
    m_control.setDemoPorts([this](std::int32_t pid) {
        const auto& all = m_projects.ports();
        auto ports = all.find(pid);
        return ports == all.end() ? std::vector<int>{} : ports->second;
    });

    // observe() has to come before the RuleRunner, which is handed *m_front.
    observe();
    m_ruleRunner = std::make_unique<RuleRunner>(
        RuleRunner::Services{m_services.clock, m_services.processes, m_services.apps, m_services.runningApps,
                             m_services.log},
        m_work, m_lines, m_control, m_ruleBook, m_activityLog, m_desktop, m_settings, *m_front);
    restartLoop();
    // The optional snapshot hook receives the model only once it is fully built and the loop has
    // started.
    if (m_services.renderSnapshots)
        m_services.renderSnapshots(*this);
}

AppModel::~AppModel() {
    // Replaces the idle callback with an empty one before the parts it could reach are destroyed.
    m_work.whenIdle({});
    m_saving.stop();
    // m_loop is set only once the loop has started; stopping it ends its sleep.
    if (m_loop)
        m_loop->request_stop();
    // The rule runner holds a reference to *m_front, so it goes first.
    m_ruleRunner.reset();
    m_front.reset();
    // Clearing the handler means no further pressure events queue restarts.
    m_services.pressure->setHandler({});
}

void AppModel::loadDemoWorld() {
    // Memory is marked tight even when no demo world is supplied.
    m_machine.setMemoryTight(true);
    if (!m_services.demoWorld)
        return;
    DemoWorld world = m_services.demoWorld(m_services.clock->now(), m_services.paths.home(), ::getuid());
    for (auto& [bundlePath, name] : world.appNames)
        m_lines.lineContext().nameApp(bundlePath, std::move(name));
    // The made-up snapshot's protection names this process and user, so shields still keep the
    // real program safe.
    world.snapshot.protection.selfPID = ::getpid();
    world.snapshot.protection.uid = ::getuid();
    m_lines.setSnapshot(std::move(world.snapshot));
    m_lines.setHistory(std::move(world.history));
    m_lines.setLoadHistory(std::move(world.loadHistory));
    m_machine.setMoments(std::move(world.moments));
    m_ruleBook.setRules(std::move(world.rules));
    m_activityLog.set(std::move(world.activity));
    m_projects.showDemo(std::move(world.parked), std::move(world.containers), std::move(world.branches),
                        std::move(world.ports));
    m_machine.setSwapGrowth(world.swapGrowth);
    m_lines.setSelectedLines(std::move(world.selectedLines));
}

void AppModel::observe() {
    m_front = std::make_unique<FrontWatch>(m_services.activations, m_services.clock, !m_demo);

    // At quit, lowered priorities are restored first, then pending writes are flushed.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (auto refused = m_control.restoreAll())
            qCWarning(modelLog, "%s", refused->c_str());
        // Within the write limit, and within what quitting may wait.
        auto deadline = std::min(WriteBehind::Clock::now() + m_services.writeLimit, Quitting::deadline());
        // Whatever could not be written by the deadline is reported to the user.
        if (auto unwritten = m_saving.flush(deadline); !unwritten.empty())
            m_saving.tellUnwritten(unwritten);
    });
    // Kept aside at the first change after start, when the user may be anywhere.
    connect(&m_settings, &Settings::damagedFileKept, this, [this](const std::filesystem::path& keptAs) {
        m_desktop.notify("Settings file damaged",
                         "Pelmora could not read its settings file and kept it as " + keptAs.string() +
                             "; settings not changed since are back to their defaults.",
                         std::nullopt);
    });

    // The QPointer makes an event arriving after destruction do nothing, and the queued call runs
    // restartLoop on the main thread whichever thread reported the event.
    m_services.pressure->setHandler([model = QPointer<AppModel>(this)] {
        if (model)
            QMetaObject::invokeMethod(
                model.data(), [model] { model->restartLoop(); }, Qt::QueuedConnection);
    });
    m_services.pressure->activate();
}

void AppModel::updateVisibility(bool anyWindowVisible) {
    // An unchanged value does nothing, so repeated reports never restart the loop.
    if (anyWindowVisible == m_windowVisible)
        return;
    m_windowVisible = anyWindowVisible;
    // Only becoming visible restarts the loop; hiding just changes the sleep that follows.
    if (m_windowVisible)
        restartLoop();
}

} // namespace pelmora
