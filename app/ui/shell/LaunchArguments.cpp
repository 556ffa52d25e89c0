#include "app/ui/shell/LaunchArguments.h"

namespace pelmora {

namespace {

// A key's place: a dash and at least one more character. Its value is the argument after it.
bool isKey(const QString& argument) {
    return argument.size() > 1 && argument.startsWith(u'-');
}

} // namespace

QStringList LaunchArguments::files(const QStringList& arguments, const QDir& workingFolder) {
    QStringList out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (isKey(argument)) {
            ++i;
            continue;
        }
        if (!argument.isEmpty())
            out << QDir::cleanPath(workingFolder.absoluteFilePath(argument));
    }
    return out;
}

QStringList LaunchArguments::settings(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (isKey(argument)) {
            out << argument.mid(1);
            ++i;
        }
    }
    return out;
}

std::optional<QString> LaunchArguments::value(const QStringList& arguments, const QString& key) {
    std::optional<QString> out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!isKey(arguments[i]))
            continue;
        if (arguments[i].mid(1) == key && i + 1 < arguments.size())
            out = arguments[i + 1];
        ++i;
    }
    return out;
}

LaunchArguments::Request LaunchArguments::request(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--help" || argument == u"-h")
            return Request::help;
        if (argument == u"--version")
            return Request::version;
        if (isKey(argument))
            ++i;
    }
    return Request::run;
}

QString LaunchArguments::usage() {
    return QStringLiteral(
        "Usage: pelmora [-KEY VALUE]... [FILE.pelmorarules]...\n"
        "\n"
        "Pelmora watches the memory, swap and CPU use of every process and helps you get memory back.\n"
        "It runs once per session: started again, it brings its window forward and hands the rules\n"
        "files it is given to the copy that runs.\n"
        "\n"
        "  FILE.pelmorarules     import the rules in the file\n"
        "  -demo YES             show a made-up machine; nothing is written and nothing is touched\n"
        "  -renderSnapshots DIR  write a PNG picture of every screen into the existing folder DIR,\n"
        "                        then quit\n"
        "  -KEY VALUE            any setting for this run only, never saved, e.g. -openInterval 2;\n"
        "                        the settings are kept in $XDG_CONFIG_HOME/Pelmora/defaults.json\n"
        "  -h, --help            print this and quit\n"
        "  --version             print the version and quit\n");
}

} // namespace pelmora
