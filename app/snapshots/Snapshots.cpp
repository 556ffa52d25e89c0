#include "app/snapshots/Snapshots.h"

#include "app/model/AppModel.h"
#include "app/model/platform/Clock.h"
#include "app/model/processes/TargetKind.h"
#include "app/model/sampling/Snapshot.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/processes/SelectionInspector.h"
#include "app/ui/rules/NewRuleSheet.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/SettingsWindow.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stop_token>

#include <unistd.h>

namespace pelmora::Snapshots {

namespace {

constexpr double demoSettle = 1;
// A live model takes its first samples first.
constexpr double liveSettle = 8;
constexpr double windowSettle = 3;
constexpr double viewSettle = 2;

constexpr QSize windowSize(1280, 760);
constexpr QSize panelSize(340, 720);
constexpr QSize sheetSize(540, 480);
constexpr QSize settingsSize(460, 560);
constexpr QSize selectionSize(320, 560);

constexpr std::array<std::pair<TargetKind, std::string_view>, 2> sheets{
    {{TargetKind::app, "newrule.png"}, {TargetKind::agent, "newrule-agents.png"}}};

QString file(const std::string& folder, std::string_view name) {
    // Plain concatenation: a folder ending in "/" gives a doubled separator, which is harmless.
    return QString::fromStdString(folder + "/" + std::string(name));
}

// Replaces the file whole; a folder that is missing or cannot be written gets nothing.
void write(const QPixmap& picture, const QString& path) {
    if (picture.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size())
        return;
    out.commit();
}

// Drawn like a window of its own but never put on screen, so that rendering neither takes the
// pointer nor shows anything to the user.
void prepare(QWidget* window, QSize size) {
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(size);
    window->show();
}

QPixmap capture(QWidget* window, QSize size) {
    // A view may have moved or resized itself while it settled: the picture is of the window's size.
    window->resize(size);
    if (QLayout* layout = window->layout()) {
        layout->invalidate();
        layout->activate();
    }
    return window->grab();
}

// A plain window that holds one view on the window's background, from its top: centred at the view's
// own width, or across the whole width as a pane holds it.
std::unique_ptr<QWidget> host(QWidget* view, bool fullWidth = false) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Pelmora"));
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) {
        // A child now, whatever kind of window the view was made as (the panel is a pop-up, the sheet a
        // dialog).
        view->setParent(window.get());
        layout->addWidget(view, 0, fullWidth ? Qt::AlignTop : Qt::AlignTop | Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return window;
}

QWidget* selectionInspector(AppModel& model, std::vector<Line> lines) {
    auto* inspector = new SelectionInspector(model.processLines());
    auto shown = std::make_shared<const std::vector<Line>>(std::move(lines));
    std::vector<const Line*> listed;
    for (const auto& line : *shown)
        listed.push_back(&line);
    inspector->setLines(std::move(shown), std::move(listed));
    return inspector;
}

class Renderer {
public:
    Renderer(AppModel& model, Options options, std::string folder, std::stop_token stop)
        : m_model(&model), m_options(std::move(options)), m_folder(std::move(folder)),
          m_stop(std::move(stop)) {}

    // Renders every screen in order, then quits. Ends early, quitting nothing, when the model goes away.
    static QCoro::Task<> run(std::unique_ptr<Renderer> self) {
        auto settling = self->wait(self->m_model->demo() ? demoSettle : liveSettle);
        co_await std::move(settling);
        if (!self->m_model)
            co_return;
        AppModel& model = *self->m_model;
        const auto& rules = model.ruleBook().rules();
        model.ruleBook().setSelectedRule(rules.empty() ? std::nullopt
                                                       : std::optional<Uuid>(rules.front().id));

        for (AppSection section : allAppSections) {
            if (!self->m_model)
                co_return;
            if (self->m_model->navigation().section() != section)
                self->m_model->navigation().setSection(section);
            auto window = std::make_unique<MainWindow>(*self->m_model);
            auto rendering = self->render(std::move(window), windowSize, windowSettle,
                                          std::string(rawValue(section)) + ".png");
            co_await std::move(rendering);
        }
        if (!self->m_model)
            co_return;
        auto panel = self->render(host(new MenuBarPanel(panelParts(*self->m_model))), panelSize, viewSettle,
                                  "menubar.png");
        co_await std::move(panel);
        for (const auto& [kind, name] : sheets) {
            if (!self->m_model)
                co_return;
            auto sheet = self->render(
                host(new NewRuleSheet(self->m_model->ruleBook(), self->m_model->processLines(),
                                      self->m_model->machineHistory(), self->m_model->desktop(), kind)),
                sheetSize, viewSettle, std::string(name));
            co_await std::move(sheet);
        }
        if (!self->m_model)
            co_return;
        auto settings = self->render(host(createSettingsWindow(*self->m_model)), settingsSize, viewSettle,
                                     "settings.png");
        co_await std::move(settings);
        if (!self->m_model)
            co_return;
        auto lines = selectionLines(self->m_model->processLines().snapshot(),
                                    self->m_model->processLines().lineContext());
        auto selection = self->render(host(selectionInspector(*self->m_model, std::move(lines)), true),
                                      selectionSize, viewSettle, "selection.png");
        co_await std::move(selection);
        if (!self->m_model)
            co_return;
        if (self->m_options.quit)
            self->m_options.quit();
        else
            QCoreApplication::quit();
    }

private:
    QCoro::Task<> wait(double seconds) {
        // A wait cut short goes on to the next step; the model's going away is checked after it.
        auto sleeping = m_options.clock->sleep(seconds, 0, m_stop);
        co_await std::move(sleeping);
    }

    // Puts the window up off screen, lets it settle and writes its picture.
    QCoro::Task<> render(std::unique_ptr<QWidget> window, QSize size, double settle, std::string name) {
        prepare(window.get(), size);
        auto settling = wait(settle);
        co_await std::move(settling);
        if (m_model)
            write(capture(window.get(), size), file(m_folder, name));
    }

    QPointer<AppModel> m_model;
    Options m_options;
    std::string m_folder;
    std::stop_token m_stop;
};

} // namespace

std::vector<std::string> fileNames() {
    std::vector<std::string> names;
    for (AppSection section : allAppSections)
        names.push_back(std::string(rawValue(section)) + ".png");
    names.insert(names.end(),
                 {"menubar.png", "newrule.png", "newrule-agents.png", "settings.png", "selection.png"});
    return names;
}

std::vector<Line> selectionLines(const Snapshot& snapshot, const LineContext& context) {
    auto lines = Line::build(snapshot.rows, Grouping::apps, snapshot.memory.compressionRatio, context);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.memory > b.memory; });
    if (lines.size() > 4)
        lines.resize(4);
    return lines;
}

std::optional<std::string> folderProblem(const std::string& folder) {
    std::error_code error;
    auto status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
        return "the folder for screenshots does not exist: " + folder;
    if (!std::filesystem::is_directory(status))
        return "the folder for screenshots is not a folder: " + folder;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder for screenshots cannot be written: " + folder;
    return std::nullopt;
}

void renderIfRequested(AppModel& model, const Options& options) {
    auto folder = model.settings().renderSnapshots();
    if (!folder)
        return;
    // The folder is not made: a mistyped one is named, and the run writes nothing and quits as usual.
    if (auto problem = folderProblem(*folder))
        std::fprintf(stderr, "pelmora: %s\n", problem->c_str());
    // The waits end as the model goes, so that the task finishes instead of staying suspended.
    std::stop_source stop;
    QObject::connect(&model, &QObject::destroyed, [stop]() mutable { stop.request_stop(); });
    Renderer::run(std::make_unique<Renderer>(model, options, *folder, stop.get_token()));
}

std::function<void(AppModel&)> renderer(Options options) {
    return [options = std::move(options)](AppModel& model) { renderIfRequested(model, options); };
}

} // namespace pelmora::Snapshots
