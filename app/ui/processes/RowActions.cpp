#include "app/ui/processes/RowActions.h"
#include "app/model/AppModel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pelmora::RowActions {

void terminate(AppModel& model, const Line& line) {
    auto spared = ProcessRows::spareProtected({line}, model.processLines().snapshot().rows,
                                              model.processLines().snapshot().protection);
    if (spared.lines.empty())
        return;
    const Line& kept = spared.lines.front();
    auto targets = kept.targets();
    // The task runs on by itself; its answer is not shown.
    if (targets.empty())
        model.processControl().terminate(kept.pids, false);
    else
        model.processControl().terminate(std::move(targets), false);
}

void perform(AppModel& model, ProcessRows::Action action, const Line& line) {
    using ProcessRows::Action;
    const ProcRow* row = ProcessRows::rowOf(line, model.processLines().snapshot().rows);
    switch (action) {
    case Action::quit:
        model.processControl().quit(line);
        break;
    case Action::relaunch:
        model.processControl().relaunch(line.pids);
        break;
    case Action::terminate:
        terminate(model, line);
        break;
    case Action::copyCommand:
        if (row)
            QGuiApplication::clipboard()->setText(QString::fromStdString(row->sample.commandLine()));
        break;
    case Action::showFolder:
        if (row && row->sample.cwd)
            model.desktop().showInFileManager(*row->sample.cwd);
        break;
    case Action::addRule:
        if (auto bundleID = model.processControl().bundleID(line))
            model.ruleBook().addRule(ProcessRows::appRule(line, *bundleID));
        else if (row)
            if (auto rule = ProcessRows::commandRule(row->sample))
                model.ruleBook().addRule(std::move(*rule));
        break;
    case Action::forceQuit:
    case Action::divider:
    case Action::leftAlone:
        break;
    }
}

} // namespace pelmora::RowActions
