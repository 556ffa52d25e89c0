#pragma once

#include "app/support/ModelHarness.h"
#include "app/ui/shell/FileChooser.h"
#include "core/platform/fake/FakeMachine.h"
#include "core/platform/fake/FakeProcesses.h"
#include "core/store/RuleFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <string>
#include <utility>
#include <vector>

namespace pelmora::testing {

// A rule on processes with the pattern in their command line, as the user keeps it.
inline Rule commandRule(const std::string& pattern, bool enabled = true, bool dryRun = false) {
    Rule r;
    r.id = Uuid::random();
    r.name = pattern;
    r.enabled = enabled;
    r.dryRun = dryRun;
    r.target = RuleTarget::command({pattern});
    r.memoryMB = 500;
    r.action = RuleAction::terminate;
    return r;
}

// A model on fakes that sample nothing of the machine.
inline void startQuietModel(ModelHarness& h, bool demo = false) {
    h.start(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>(), demo);
}

inline AppModelServices quietServices(ModelHarness& h) {
    return h.services(std::make_shared<fake::FakeProcesses>(), std::make_shared<fake::FakeMachine>());
}

// A file dialog the test answers, noting what it was asked and over which window.
class ScriptedFileChooser final : public FileChooser {
public:
    void ask(const FileQuestion& question, QWidget* window) override {
        if (m_open)
            return;
        m_open = true;
        questions.push_back(question);
        over = window;
    }
    void withdraw() override {
        if (std::exchange(m_open, false))
            ++withdrawn;
    }
    bool asking() const override { return m_open; }

    // The user chose these files, or none: cancelled.
    void answer(const std::vector<std::filesystem::path>& files) {
        m_open = false;
        QStringList paths;
        for (const auto& file : files)
            paths << QString::fromStdString(file.string());
        emit answered(paths);
    }
    void fail(const QString& reason) {
        m_open = false;
        emit failed(reason);
    }

    std::vector<FileQuestion> questions;
    QPointer<QWidget> over;
    int withdrawn = 0;

private:
    bool m_open = false;
};

// Types the names into a file dialog as a user would, several in quotes, and accepts.
inline void choose(QFileDialog* dialog, const std::vector<std::filesystem::path>& files) {
    QString typed;
    if (files.size() == 1) {
        typed = QString::fromStdString(files.front().string());
    } else {
        for (const auto& file : files)
            typed += u'"' + QString::fromStdString(file.filename().string()) + QStringLiteral("\" ");
        dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
    }
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
    // The dialog's own checks run: accept() is virtual.
    static_cast<QDialog*>(dialog)->accept();
}

inline QString typedName(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
}

// Presses the button of a message box that has this text.
inline bool press(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) {
            button->click();
            return true;
        }
    return false;
}

} // namespace pelmora::testing
