#include "app/ui/shell/RulesFiles.h"

#include "core/store/Json.h"
#include "core/store/RuleFile.h"

#include <QDir>
#include <QSaveFile>

namespace pelmora {

namespace {

const QString extension = QString::fromUtf8(RuleFile::fileExtension);

} // namespace

QString RulesFiles::proposedName(const std::vector<Rule>& rules) {
    if (rules.size() != 1)
        return QStringLiteral("Pelmora Rules");
    QString name = QString::fromStdString(rules.front().name);
    name.replace(u'/', u'-');
    name.remove(QChar(u'\0'));
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return name;
}

FileQuestion RulesFiles::importing() {
    FileQuestion question;
    question.kind = FileQuestion::Kind::open;
    question.multiple = true;
    question.title = QStringLiteral("Import Rules");
    question.folder = QDir::homePath();
    question.filterName = QStringLiteral("Pelmora Rules");
    question.pattern = QStringLiteral("*.") + extension;
    return question;
}

FileQuestion RulesFiles::exporting(const std::vector<Rule>& rules) {
    FileQuestion question = importing();
    question.kind = FileQuestion::Kind::save;
    question.multiple = false;
    question.title = QStringLiteral("Export Rules");
    question.suffix = extension;
    QString name = proposedName(rules);
    // Proposed with its extension, so that the dialog's question before replacing a file is about the
    // file that is really written.
    question.name = name.isEmpty() ? name : name + u'.' + extension;
    return question;
}

std::optional<QString> RulesFiles::write(const QString& path, const std::vector<Rule>& rules) {
    std::string bytes;
    try {
        bytes = RuleFile::encode(rules);
    } catch (const json::Error& error) {
        return QString::fromStdString(error.localizedDescription());
    }
    QSaveFile out(path);
    auto size = static_cast<qint64>(bytes.size());
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), size) != size || !out.commit())
        return out.errorString();
    return std::nullopt;
}

} // namespace pelmora
