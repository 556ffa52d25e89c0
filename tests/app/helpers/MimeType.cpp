// Prints, for each file named on the command line, the MIME type Qt's database gives it and "json" when
// that type is a kind of JSON ("-" otherwise). The MIME tests run it with XDG data folders of their own,
// which a process reads once.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QMimeDatabase database;
    for (const QString& file : app.arguments().mid(1)) {
        QMimeType type = database.mimeTypeForFile(file);
        std::printf("%s %s\n", qPrintable(type.name()),
                    type.inherits(QStringLiteral("application/json")) ? "json" : "-");
    }
    return 0;
}
