#include "app/ui/processes/RowActions.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/rules/RuleBook.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pelmora::RowActions {

void terminate(const ProcessLines& lines, ProcessControl& control, const Line& line) {
    auto spared = ProcessRows::spareProtected({line}, lines.snapshot().rows, lines.snapshot().protection);
    if (spared.lines.empty())
        return;
    const Line& kept = spared.lines.front();
    auto targets = kept.targets();
    // The task runs on by itself; its answer is not shown.
    if (targets.empty())
        control.terminate(kept.pids, false);
    else
        control.terminate(std::move(targets), false);
}

void perform(const ProcessLines& lines, ProcessControl& control, RuleBook& rules, UserDesktop& desktop,
             ProcessRows::Action action, const Line& line) {
    using ProcessRows::Action;
    const ProcRow* row = ProcessRows::rowOf(line, lines.snapshot().rows);
    switch (action) {
    case Action::quit:
        control.quit(line);
        break;
    case Action::relaunch:
        control.relaunch(line.pids);
        break;
    case Action::terminate:
        terminate(lines, control, line);
        break;
    case Action::copyCommand:
        if (row)
            QGuiApplication::clipboard()->setText(QString::fromStdString(row->sample.commandLine()));
        break;
    case Action::showFolder:
        if (row && row->sample.cwd)
            desktop.showInFileManager(*row->sample.cwd);
        break;
    case Action::addRule:
        if (auto bundleID = control.bundleID(line))
            rules.addRule(ProcessRows::appRule(line, *bundleID));
        else if (row)
            if (auto rule = ProcessRows::commandRule(row->sample))
                rules.addRule(std::move(*rule));
        break;
    case Action::forceQuit:
    case Action::divider:
    case Action::leftAlone:
        break;
    }
}

} // namespace pelmora::RowActions
