#include "app/model/Settings.h"

#include <QMetaObject>

#include <utility>

namespace pelmora {

Settings::Settings(std::shared_ptr<Defaults> defaults, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)) {
    // Told on the writing thread; the destructor waits for the last such call before it goes.
    m_defaults->onSaved([this](const Defaults::Saved& saved) {
        QMetaObject::invokeMethod(
            this,
            [this, saved] {
                if (saved.keptAside)
                    emit damagedFileKept(*saved.keptAside);
                if (m_saveError != saved.error) {
                    m_saveError = saved.error;
                    emit saveErrorChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

Settings::~Settings() {
    m_defaults->onSaved({});
    m_defaults->flush();
}

template <class T, class Value>
void Settings::write(T (Defaults::*get)() const, void (Defaults::*set)(Value),
                     std::type_identity_t<Value> value, void (Settings::*changed)()) {
    T before = ((*m_defaults).*get)();
    ((*m_defaults).*set)(std::forward<Value>(value));
    if (((*m_defaults).*get)() != before)
        emit(this->*changed)();
}

void Settings::setShowInMenuBar(bool value) {
    write(&Defaults::showInMenuBar, &Defaults::setShowInMenuBar, value, &Settings::showInMenuBarChanged);
}

void Settings::setOpenInterval(std::int64_t seconds) {
    write(&Defaults::openInterval, &Defaults::setOpenInterval, seconds, &Settings::openIntervalChanged);
}

void Settings::setNotifyOnAction(bool value) {
    write(&Defaults::notifyOnAction, &Defaults::setNotifyOnAction, value, &Settings::notifyOnActionChanged);
}

void Settings::setNotifyAboutSuggestions(bool value) {
    write(&Defaults::notifyAboutSuggestions, &Defaults::setNotifyAboutSuggestions, value,
          &Settings::notifyAboutSuggestionsChanged);
}

void Settings::setWarnSwapGrowth(bool value) {
    write(&Defaults::warnSwapGrowth, &Defaults::setWarnSwapGrowth, value, &Settings::warnSwapGrowthChanged);
}

void Settings::setBackupToICloud(bool value) {
    write(&Defaults::backupToICloud, &Defaults::setBackupToICloud, value, &Settings::backupToICloudChanged);
}

void Settings::setRulesPaused(bool value) {
    write(&Defaults::rulesPaused, &Defaults::setRulesPaused, value, &Settings::rulesPausedChanged);
}

void Settings::setHiddenSuggestions(const std::map<std::string, Date>& value) {
    write(&Defaults::hiddenSuggestions, &Defaults::setHiddenSuggestions, value,
          &Settings::hiddenSuggestionsChanged);
}

void Settings::setLastSwapWarning(Date value) {
    write(&Defaults::lastSwapWarning, &Defaults::setLastSwapWarning, value,
          &Settings::lastSwapWarningChanged);
}

void Settings::setLastSuggestionNotice(Date value) {
    write(&Defaults::lastSuggestionNotice, &Defaults::setLastSuggestionNotice, value,
          &Settings::lastSuggestionNoticeChanged);
}

void Settings::setActivityFilter(const std::string& value) {
    write(&Defaults::activityFilter, &Defaults::setActivityFilter, value, &Settings::activityFilterChanged);
}

void Settings::setGrouping(const std::string& value) {
    write(&Defaults::grouping, &Defaults::setGrouping, value, &Settings::groupingChanged);
}

void Settings::setHistoryRange(std::int64_t hours) {
    write(&Defaults::historyRange, &Defaults::setHistoryRange, hours, &Settings::historyRangeChanged);
}

void Settings::setStatsPeriod(const std::string& value) {
    write(&Defaults::statsPeriod, &Defaults::setStatsPeriod, value, &Settings::statsPeriodChanged);
}

} // namespace pelmora
