#include "app/ui/shell/LaunchArguments.h"

namespace pelmora {

QStringList LaunchArguments::files(const QStringList& arguments, const QDir& workingFolder) {
    QStringList out;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.size() > 1 && argument.startsWith(u'-')) {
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
        if (argument.size() > 1 && argument.startsWith(u'-')) {
            out << argument.mid(1);
            ++i;
        }
    }
    return out;
}

} // namespace pelmora
