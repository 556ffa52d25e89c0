#include "app/desktop/ScriptFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace pelmora::ScriptFolders {

namespace {

// Whether the folder holds that file and nothing else.
bool holdsAlone(int folder, const std::string& script) {
    int listed = ::dup(folder);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    bool found = false;
    bool other = false;
    while (dirent* entry = ::readdir(entries)) {
        std::string name = entry->d_name;
        if (name == script)
            found = true;
        else if (name != "." && name != "..")
            other = true;
    }
    ::closedir(entries);
    return found && !other;
}

// The script, held, when a run that ended left it: the folder and its script are this user's, and no run
// holds the script. A script still empty may be one that a starting run is about to hold.
io::UniqueFd leftBehind(int folder, const std::string& script) {
    struct stat status {};
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        !holdsAlone(folder, script))
        return {};
    io::UniqueFd file(::openat(folder, script.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::getuid() || status.st_size == 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return file;
}

bool alike(const QString& name, const QString& prefix, qsizetype length) {
    if (name.size() != prefix.size() + length || !name.startsWith(prefix))
        return false;
    for (QChar c : name.mid(prefix.size()))
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    return true;
}

} // namespace

io::UniqueFd hold(const QString& file) {
    io::UniqueFd fd(
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return {};
    return fd;
}

int removeLeft(const QString& own, const QString& script) {
    const QFileInfo info(own);
    const QString name = info.fileName();
    const auto dash = name.lastIndexOf(u'-');
    if (dash < 0)
        return 0;
    const QString prefix = name.left(dash + 1);
    const auto length = name.size() - prefix.size();
    const QString parent = info.absolutePath();
    io::UniqueFd parentFd(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd)
        return 0;
    const std::string scriptName = QFile::encodeName(script).toStdString();
    int removed = 0;
    const auto candidates = QDir(parent).entryList({prefix + u'*'}, QDir::Dirs | QDir::Hidden |
                                                                        QDir::NoDotAndDotDot | QDir::System);
    for (const QString& candidate : candidates) {
        if (candidate == name || !alike(candidate, prefix, length))
            continue;
        const QByteArray entry = QFile::encodeName(candidate);
        // Opened without following a link, and checked by what was opened.
        io::UniqueFd folder(
            ::openat(parentFd.get(), entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder)
            continue;
        auto held = leftBehind(folder.get(), scriptName);
        if (!held)
            continue;
        // A folder that gained a file meanwhile stays.
        if (::unlinkat(folder.get(), scriptName.c_str(), 0) == 0 &&
            ::unlinkat(parentFd.get(), entry.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace pelmora::ScriptFolders
