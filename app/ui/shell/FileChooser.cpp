/*
 * Asks for files through the desktop's file chooser portal on the session bus, or else through a
 * helper process running Qt's dialog, and reports the result once through answered() or failed().
 * ask() first reads the portal's version property: a reply leads to askPortal(), while an error or
 * a disconnected bus leads to askHelper(). Every path ends in answer() or fail(), which drop the
 * portal subscription and clear m_asking; withdraw() ends a question with no signal at all.
 * Callbacks compare the m_asked value they captured with the current one, so a reply to a
 * withdrawn or earlier question is ignored. FileQuestion travels to the helper as compact JSON,
 * and runHelper() is the helper's side of that exchange.
 */
#include "app/ui/shell/FileChooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace pelmora {

namespace {

Q_LOGGING_CATEGORY(chooserLog, "pelmora.ui", QtWarningMsg)

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// A portal answers a call at once with the request it made, the dialog's answer coming later: one that
// has not answered by then hangs, or is being started by the bus and is not there yet.
constexpr int portalAnswerMilliseconds = 5000;

// A file filter as the portal takes it, (sa(us)): its name and its globs (kind 0).
struct PortalGlob {
    uint kind = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalGlob> globs;
};

} // namespace

} // namespace pelmora

// The metatypes are declared outside any namespace, as the macro requires, so that
// QVariant::fromValue can hold the filters and qDBusRegisterMetaType can marshal them.
Q_DECLARE_METATYPE(pelmora::PortalGlob)
Q_DECLARE_METATYPE(pelmora::PortalFilter)

namespace pelmora {

namespace {

// These operators fix the D-Bus signature: a glob is a struct of a uint and a string, and a filter
// is a struct of a string and an array of globs.
QDBusArgument& operator<<(QDBusArgument& out, const PortalGlob& glob) {
    out.beginStructure();
    out << glob.kind << glob.pattern;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalGlob& glob) {
    in.beginStructure();
    in >> glob.kind >> glob.pattern;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const PortalFilter& filter) {
    out.beginStructure();
    out << filter.name << filter.globs;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalFilter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.globs;
    in.endStructure();
    return in;
}

// The function-local static runs the registration once per process and is thread-safe. Each
// DesktopFileChooser constructor calls it before any filter can be sent.
void registerPortalTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalGlob>();
        qDBusRegisterMetaType<QList<PortalGlob>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
}

// A path as the portal takes it: its bytes, ended by a NUL.
QByteArray portalPathBytes(const QString& path) {
    // The bytes are in the local file name encoding, and the portal's byte-array option wants them
    // NUL-ended, so "/tmp/r" becomes seven bytes.
    QByteArray bytes = QFile::encodeName(path);
    bytes.append('\0');
    return bytes;
}

} // namespace

// Every field is written, including those that do not apply to the kind, so that decoded() reads
// back a question that compares equal.
QString FileQuestion::encoded() const {
    QJsonObject object{
        {QStringLiteral("kind"), kind == Kind::save ? QStringLiteral("save") : QStringLiteral("open")},
        {QStringLiteral("multiple"), multiple},
        {QStringLiteral("title"), title},
        {QStringLiteral("folder"), folder},
        {QStringLiteral("name"), name},
        {QStringLiteral("filterName"), filterName},
        {QStringLiteral("pattern"), pattern},
        {QStringLiteral("suffix"), suffix},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Only the kind is checked. A missing or wrongly typed field becomes false or an empty string, so
// {"kind":"save"} decodes to a save question with an empty title, folder and name.
std::optional<FileQuestion> FileQuestion::decoded(const QString& text) {
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind != u"open" && kind != u"save")
        return std::nullopt;
    FileQuestion question;
    question.kind = kind == u"save" ? Kind::save : Kind::open;
    question.multiple = object.value(QStringLiteral("multiple")).toBool();
    question.title = object.value(QStringLiteral("title")).toString();
    question.folder = object.value(QStringLiteral("folder")).toString();
    question.name = object.value(QStringLiteral("name")).toString();
    question.filterName = object.value(QStringLiteral("filterName")).toString();
    question.pattern = object.value(QStringLiteral("pattern")).toString();
    question.suffix = object.value(QStringLiteral("suffix")).toString();
    return question;
}

QFileDialog* FileQuestion::dialog(QWidget* parent) const {
    // The filter reads as "name (pattern)", for example "Pelmora Rules (*.pelmorarules)".
    auto* dialog = new QFileDialog(parent, title, folder, QStringLiteral("%1 (%2)").arg(filterName, pattern));
    if (kind == Kind::save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(suffix);
        dialog->selectFile(name);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // runHelper() turns this off again, because it deletes the dialog itself once exec() returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

const QString DesktopFileChooser::helperOption = QStringLiteral("--choose-file");

DesktopFileChooser::DesktopFileChooser(QDBusConnection bus, QStringList helper, QObject* parent)
    : FileChooser(parent), m_bus(std::move(bus)), m_helper(std::move(helper)) {
    registerPortalTypes();
    // Without a bus no watcher is made, and ask() goes straight to the helper.
    if (!m_bus.isConnected())
        return;
    // A portal that leaves the bus while its dialog is open never answers it.
    auto* gone =
        new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(gone, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // m_request is set only while a portal request is live, so a portal that leaves while the
        // helper is running does not fail that question.
        if (m_asking && !m_request.isEmpty())
            fail(QStringLiteral("The desktop's file dialog ended without an answer."));
    });
}

DesktopFileChooser::~DesktopFileChooser() {
    withdraw();
}

void DesktopFileChooser::ask(const FileQuestion& question, QWidget* over) {
    if (m_asking)
        return;
    m_asking = true;
    m_question = question;
    // Raising the counter makes a pending callback from an earlier question, such as a late
    // version probe, see a different value and return.
    ++m_asked;
    m_parentWindow.clear();
    m_x11Window = 0;
    // The parent window can be named only on X11. The handle is "x11:" followed by the id in
    // hexadecimal, so id 0x3a00007 gives "x11:3a00007". On other platforms the empty string leaves
    // the dialog without a parent.
    if (over && QGuiApplication::platformName() == u"xcb") {
        m_x11Window = over->window()->winId();
        m_parentWindow = QStringLiteral("x11:%1").arg(m_x11Window, 0, 16);
    }
    if (!m_bus.isConnected()) {
        askHelper();
        return;
    }
    // Whether the desktop offers its dialog.
    auto call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << chooserInterface << QStringLiteral("version");
    // The timeout bounds the probe, so a portal that never replies comes back as an error after
    // five seconds and the helper takes over.
    auto* offered = new QDBusPendingCallWatcher(m_bus.asyncCall(call, portalAnswerMilliseconds), this);
    connect(offered, &QDBusPendingCallWatcher::finished, this, [this, offered, asked = m_asked] {
        offered->deleteLater();
        if (asked != m_asked || !m_asking)
            return;
        if (offered->isError()) {
            qCInfo(chooserLog).noquote() << "No file chooser portal:" << offered->error().message();
            askHelper();
        } else {
            askPortal();
        }
    });
}

void DesktopFileChooser::askPortal() {
    // The static counter keeps tokens distinct across every chooser in the process, so two
    // requests never predict the same path.
    static quint64 tokens = 0;
    const QString token = QStringLiteral("pelmora%1").arg(++tokens);
    // Where the portal puts the request, listened to before asking, so that no answer comes unheard.
    QString sender = m_bus.baseService().mid(1).replace(u'.', u'_');
    m_request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                  SLOT(portalResponse(uint, QVariantMap)));

    PortalFilter filter{m_question.filterName, {PortalGlob{0, m_question.pattern}}};
    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("modal"), true},
        {QStringLiteral("filters"), QVariant::fromValue(QList<PortalFilter>{filter})},
        {QStringLiteral("current_filter"), QVariant::fromValue(filter)},
        {QStringLiteral("current_folder"), portalPathBytes(m_question.folder)},
    };
    bool saving = m_question.kind == FileQuestion::Kind::save;
    if (saving)
        options.insert(QStringLiteral("current_name"), m_question.name);
    else
        options.insert(QStringLiteral("multiple"), m_question.multiple);
    auto call =
        QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                       saving ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    // An empty string is sent as the parent window when there is no X11 window.
    call << m_parentWindow << m_question.title << options;
    auto* made = new QDBusPendingCallWatcher(m_bus.asyncCall(call, portalAnswerMilliseconds), this);
    connect(made, &QDBusPendingCallWatcher::finished, this, [this, made, asked = m_asked] {
        made->deleteLater();
        if (asked != m_asked || !m_asking)
            return;
        QDBusPendingReply<QDBusObjectPath> handle = *made;
        if (handle.isError()) {
            // The dialog is shown all the same, Qt's.
            qCWarning(chooserLog).noquote()
                << "The desktop's file dialog did not open:" << handle.error().message();
            unsubscribe();
            askHelper();
            return;
        }
        // Portals before version 0.9 put the request elsewhere.
        if (handle.value().path() != m_request) {
            // The subscription on the predicted path is dropped before listening on the path
            // returned, so only one Response connection exists at a time.
            unsubscribe();
            m_request = handle.value().path();
            m_bus.connect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                          SLOT(portalResponse(uint, QVariantMap)));
        }
    });
}

void DesktopFileChooser::portalResponse(uint response, const QVariantMap& results) {
    // message() comes from QDBusContext and gives the signal being delivered. Checking its path
    // drops responses that belong to any request other than the current one.
    if (!m_asking || m_request.isEmpty() || message().path() != m_request)
        return;
    QStringList files;
    // 0: chosen; 1: cancelled; 2: ended some other way.
    if (response == 0)
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) {
            QUrl url(uri);
            if (url.isLocalFile())
                files << url.toLocalFile();
        }
    // A cancel, or a dialog that ended some other way, answers with an empty list rather than
    // failing.
    answer(files);
}

void DesktopFileChooser::askHelper() {
    if (m_helper.isEmpty()) {
        fail(QStringLiteral("The desktop offers no file dialog."));
        return;
    }
    auto* process = new QProcess(this);
    m_process = process;
    // The first entry is the program and the rest are its leading arguments. The encoded question
    // follows them, then "--over" and the window id in decimal.
    QStringList arguments = m_helper.mid(1);
    arguments << m_question.encoded();
    if (m_x11Window)
        arguments << QStringLiteral("--over") << QString::number(m_x11Window);
    process->setProgram(m_helper.first());
    process->setArguments(arguments);
    // The helper's error output goes to the program's own, which leaves standard output carrying
    // nothing but paths.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard input is the null device, so the helper cannot read anything from the program's
    // input.
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int status, QProcess::ExitStatus how) {
        process->deleteLater();
        // A process that withdraw() has already replaced or removed is no longer m_process, and
        // its result is ignored.
        if (m_process != process)
            return;
        m_process = nullptr;
        if (how != QProcess::NormalExit || status != 0) {
            fail(QStringLiteral("The file dialog ended unexpectedly."));
            return;
        }
        QStringList files;
        // Paths are split on NUL and the empty piece after the last NUL is skipped. So "a\0b\0"
        // yields two files, and no output at all yields an empty list, read as a cancel.
        for (const QByteArray& path : process->readAllStandardOutput().split('\0'))
            if (!path.isEmpty())
                files << QFile::decodeName(path);
        answer(files);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only FailedToStart is handled here. A crash also reaches finished() with CrashExit, and
        // that handler fails the question.
        if (error != QProcess::FailedToStart || m_process != process)
            return;
        m_process = nullptr;
        process->deleteLater();
        // errorString() is still readable here because deleteLater() does not delete the process
        // until control returns to the event loop.
        fail(QStringLiteral("The file dialog could not be started: %1").arg(process->errorString()));
    });
    process->start();
}

void DesktopFileChooser::answer(const QStringList& files) {
    // The state is cleared before emitting, so a slot that asks again straight away starts from a
    // clean state.
    unsubscribe();
    m_asking = false;
    emit answered(files);
}

void DesktopFileChooser::fail(const QString& reason) {
    unsubscribe();
    m_asking = false;
    emit failed(reason);
}

void DesktopFileChooser::unsubscribe() {
    if (m_request.isEmpty())
        return;
    m_bus.disconnect(portalService, m_request, requestInterface, QStringLiteral("Response"), this,
                     SLOT(portalResponse(uint, QVariantMap)));
    m_request.clear();
}

void DesktopFileChooser::withdraw() {
    if (!m_asking)
        return;
    m_asking = false;
    // Raising m_asked makes every pending callback of the withdrawn question return without
    // acting.
    ++m_asked;
    if (!m_request.isEmpty()) {
        // Not waited for: the dialog closes when the portal gets to it.
        m_bus.send(QDBusMessage::createMethodCall(portalService, m_request, requestInterface,
                                                  QStringLiteral("Close")));
        unsubscribe();
    }
    if (QProcess* process = m_process) {
        m_process = nullptr;
        process->disconnect(this);
        // A dialog held up by a folder that hangs ends with SIGKILL, which no wait of a file system holds.
        process->kill();
        // After the kill, it waits at most one second before deleting the process.
        process->waitForFinished(1000);
        delete process;
    }
}

int DesktopFileChooser::runHelper(const QStringList& arguments) {
    // arguments[0] must be the encoded question. When it is missing or fails to decode, the helper
    // exits with status 2.
    std::optional<FileQuestion> question =
        arguments.isEmpty() ? std::nullopt : FileQuestion::decoded(arguments[0]);
    if (!question) {
        std::fputs("pelmora: --choose-file needs a question\n", stderr);
        return 2;
    }
    QFileDialog* dialog = question->dialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The index must be above 0 because position 0 holds the question.
    if (qsizetype over = arguments.indexOf(QStringLiteral("--over"));
        over > 0 && over + 1 < arguments.size()) {
        bool ok = false;
        WId window = arguments[over + 1].toULongLong(&ok);
        if (ok && window) {
            dialog->winId();
            // The foreign window wraps the given X11 id. Making it a child of the dialog ties its
            // lifetime to the dialog, and the transient parent keeps the dialog above that window.
            if (QWindow* foreign = QWindow::fromWinId(window)) {
                foreign->QObject::setParent(dialog);
                dialog->windowHandle()->setTransientParent(foreign);
            }
        }
    }
    QStringList chosen;
    if (dialog->exec() == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    delete dialog;
    for (const QString& file : chosen) {
        QByteArray path = QFile::encodeName(file);
        std::fwrite(path.constData(), 1, static_cast<std::size_t>(path.size()), stdout);
        std::fputc('\0', stdout);
    }
    // The exit status is 0 on success, including a cancel that writes nothing, and 1 when flushing
    // standard output fails. askHelper() reads any status other than 0 as a failure.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace pelmora
