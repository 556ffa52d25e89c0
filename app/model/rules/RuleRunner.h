#pragma once

#include "app/model/activity/ActivityLog.h"
#include "app/model/desktop/UserDesktop.h"
#include "app/model/front/FrontWatch.h"
#include "app/model/platform/Clock.h"
#include "app/model/platform/RunningApps.h"
#include "app/model/platform/SystemLog.h"
#include "app/model/processes/ProcessControl.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/processes/ProcessWork.h"
#include "app/model/rules/RuleBook.h"
#include "app/model/settings/Settings.h"
#include "core/platform/AppResolver.h"
#include "core/platform/Processes.h"
#include "core/rules/Decision.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace pelmora {

// Runs the user's rules on each new sample: judges them against the latest lines, leaves alone what may
// be in use and what the session starts again, and carries out each decision as a task of its own,
// telling the user and logging what came of it.
class RuleRunner : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<const platform::Processes> processes;
        std::shared_ptr<AppResolver> apps;
        std::shared_ptr<RunningApps> runningApps;
        std::shared_ptr<SystemLog> log;
    };
    RuleRunner(Services services, ProcessWork work, const ProcessLines& lines, ProcessControl& control,
               const RuleBook& rules, ActivityLog& activityLog, UserDesktop& desktop,
               const Settings& settings, const FrontWatch& front, QObject* parent = nullptr);

    // Judges the rules against the latest sample taken at `now` and carries out their decisions.
    void run(Date now);

private:
    // Whether an app of the decision's processes may have been in use since the latest sample: in front,
    // brought there or left since, or any while a window is being named or one in front names no app;
    // or, for an app rule, the app in front is not known.
    bool inUseSinceSample(const Decision& decision) const;
    // The last look before a rule acts: the same, or, where apps are concerned, the source of the app
    // in front has seen a change that has not reached this thread yet.
    bool inUseNow(const Decision& decision) const;

    QCoro::Task<> carryOut(Decision decision);
    // Takes out of a decision to terminate the processes that the session started again after a rule
    // ended their program; true when none is left to act on.
    bool leaveRestartedAlone(Decision& decision);

    Services m_services;
    ProcessWork m_work;
    const ProcessLines& m_lines;
    ProcessControl& m_control;
    const RuleBook& m_rules;
    ActivityLog& m_activityLog;
    UserDesktop& m_desktop;
    const Settings& m_settings;
    const FrontWatch& m_front;
    // Cooldown key to when the rule last acted on that subject; bound: the firings of the last
    // RuleEngine::dryRunCooldown, those on processes only while they run (RuleEngine::forgetCooledDown).
    std::unordered_map<std::string, Date> m_lastFired;
    // The programs, by executable, that the session started and a rule terminated during this run: the
    // session starting one again is no cue to end it again, lest the two take turns for good. Those the
    // log told of are noted too.
    std::set<std::string> m_sessionEnded;
    std::set<std::string> m_sessionRestartsTold;
};

} // namespace pelmora
