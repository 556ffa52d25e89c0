#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QFileDialog;
class QProcess;
class QWidget;

namespace pelmora {

// What a file dialog asks: the files to open, or where to save one.
struct FileQuestion {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    // Open: whether several files may be chosen.
    bool multiple = false;
    QString title;
    // The folder the dialog shows first.
    QString folder;
    // Save: the name proposed.
    QString name;
    // The files offered: the kind's name ("Pelmora Rules") and its glob ("*.pelmorarules").
    QString filterName;
    QString pattern;
    // Save: the extension a name typed without one gets, where the dialog adds it.
    QString suffix;

    bool operator==(const FileQuestion&) const = default;

    // As one argument of a command line, and back; none for text that is not one.
    QString encoded() const;
    static std::optional<FileQuestion> decoded(const QString& text);
    // Qt's own dialog for it, deleted when it closes.
    QFileDialog* dialog(QWidget* parent) const;
};

// A file dialog that is asked and answers later, so that the window never waits on it.
class FileChooser : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows the dialog over the window `over`; answered() comes once, unless withdrawn. A question asked
    // while one is open is dropped.
    virtual void ask(const FileQuestion& question, QWidget* over) = 0;
    // Closes the dialog of the question open; no answer comes.
    virtual void withdraw() = 0;
    virtual bool asking() const = 0;

signals:
    // The files chosen, as absolute paths; none when the user cancelled.
    void answered(const QStringList& files);
    // No dialog could be shown, and why.
    void failed(const QString& reason);
};

// The desktop's own dialog where it offers one through its file chooser portal (xdg-desktop-portal), which
// runs in a process of its own; else Qt's dialog in a process of Pelmora's own (`helper`: the program and
// its first arguments; the question follows them), since Qt's dialog looks up a typed path on its window's
// thread and a folder that hangs would freeze the window with it. Neither can hold up the window:
// every call on the bus is asynchronous and bounded, and the helper is a process apart.
class DesktopFileChooser final : public FileChooser, protected QDBusContext {
    Q_OBJECT

public:
    DesktopFileChooser(QDBusConnection bus, QStringList helper, QObject* parent = nullptr);
    ~DesktopFileChooser() override;

    void ask(const FileQuestion& question, QWidget* over) override;
    void withdraw() override;
    bool asking() const override { return m_asking; }

    // The option the program answers with Qt's dialog in the helper: it writes each path chosen to its
    // standard output, each followed by a NUL.
    static const QString helperOption;
    // What the helper does with the rest of its command line: the question, and the X11 window to stand
    // over after "--over"; its exit status.
    static int runHelper(const QStringList& arguments);

private slots:
    void portalResponse(uint response, const QVariantMap& results);

private:
    void askPortal();
    void askHelper();
    void answer(const QStringList& files);
    void fail(const QString& reason);
    // Stops listening for the portal's answer.
    void unsubscribe();

    QDBusConnection m_bus;
    QStringList m_helper;
    FileQuestion m_question;
    bool m_asking = false;
    // Set anew with each question, so that an answer to an older one is dropped.
    quint64 m_asked = 0;
    // The window the dialog stands over, as the portal and the helper name it.
    QString m_parentWindow;
    qulonglong m_x11Window = 0;
    // The portal's request under way.
    QString m_request;
    QPointer<QProcess> m_process;
};

} // namespace pelmora
