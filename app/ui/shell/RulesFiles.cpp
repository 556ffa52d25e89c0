#include "app/ui/shell/RulesFiles.h"

#include "core/store/Json.h"
#include "core/store/RuleFile.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

namespace pelmora {

namespace {

const QString extension = QString::fromUtf8(RuleFile::fileExtension);

} // namespace

QString RulesFiles::nameFilter() {
    return QStringLiteral("Pelmora Rules (*.%1)").arg(extension);
}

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

QFileDialog* RulesFiles::importer(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Import Rules"), QDir::homePath(), nameFilter());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

QFileDialog* RulesFiles::exporter(QWidget* parent, const std::vector<Rule>& rules) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export Rules"), QDir::homePath(), nameFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(extension);
    QString name = proposedName(rules);
    // Proposed with its extension, so that the dialog's question before replacing a file is about the
    // file that is really written.
    dialog->selectFile(name.isEmpty() ? name : name + u'.' + extension);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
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
