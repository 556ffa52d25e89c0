#pragma once

#include "app/model/Defaults.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace pelmora {

// The user settings as the views and the model share them: every reader and writer goes through this
// one object, so a change made anywhere (the Settings window, the tray, the model) is seen everywhere
// at once. Each setter writes its key, also when the value is unchanged; each signal fires only when
// the value read back differs from the one before, so a key the command line fixes for this run never
// signals.
class Settings : public QObject {
    Q_OBJECT

public:
    explicit Settings(std::shared_ptr<Defaults> defaults, QObject* parent = nullptr);
    // Writes what still waits.
    ~Settings() override;

    bool showInMenuBar() const { return m_defaults->showInMenuBar(); }
    void setShowInMenuBar(bool value);
    // Seconds between samples while a window is open, as stored; the loop keeps it within its limits.
    std::int64_t openInterval() const { return m_defaults->openInterval(); }
    void setOpenInterval(std::int64_t seconds);
    bool notifyOnAction() const { return m_defaults->notifyOnAction(); }
    void setNotifyOnAction(bool value);
    bool notifyAboutSuggestions() const { return m_defaults->notifyAboutSuggestions(); }
    void setNotifyAboutSuggestions(bool value);
    bool warnSwapGrowth() const { return m_defaults->warnSwapGrowth(); }
    void setWarnSwapGrowth(bool value);
    bool backupToICloud() const { return m_defaults->backupToICloud(); }
    void setBackupToICloud(bool value);
    bool rulesPaused() const { return m_defaults->rulesPaused(); }
    void setRulesPaused(bool value);
    // Suggestion id to the date until which it is hidden.
    std::map<std::string, Date> hiddenSuggestions() const { return m_defaults->hiddenSuggestions(); }
    void setHiddenSuggestions(const std::map<std::string, Date>& value);
    Date lastSwapWarning() const { return m_defaults->lastSwapWarning(); }
    void setLastSwapWarning(Date value);
    Date lastSuggestionNotice() const { return m_defaults->lastSuggestionNotice(); }
    void setLastSuggestionNotice(Date value);
    // Raw values of the views' choices ("all", "apps", "week", ...); the views turn them into cases.
    std::string activityFilter() const { return m_defaults->activityFilter(); }
    void setActivityFilter(const std::string& value);
    std::string grouping() const { return m_defaults->grouping(); }
    void setGrouping(const std::string& value);
    // Hours.
    std::int64_t historyRange() const { return m_defaults->historyRange(); }
    void setHistoryRange(std::int64_t hours);
    std::string statsPeriod() const { return m_defaults->statsPeriod(); }
    void setStatsPeriod(const std::string& value);

    // Why the settings file could not be written the last time; none once a write succeeded. The
    // values still hold for this run.
    const std::optional<std::string>& saveError() const { return m_saveError; }

    // Fixed for the run: read at start only.
    bool demo() const { return m_defaults->demo(); }
    std::optional<std::string> renderSnapshots() const { return m_defaults->renderSnapshots(); }

signals:
    void showInMenuBarChanged();
    void openIntervalChanged();
    void notifyOnActionChanged();
    void notifyAboutSuggestionsChanged();
    void warnSwapGrowthChanged();
    void backupToICloudChanged();
    void rulesPausedChanged();
    void hiddenSuggestionsChanged();
    void lastSwapWarningChanged();
    void lastSuggestionNoticeChanged();
    void activityFilterChanged();
    void groupingChanged();
    void historyRangeChanged();
    void statsPeriodChanged();
    void saveErrorChanged();
    // A damaged settings file was kept there before a write replaced it.
    void damagedFileKept(const std::filesystem::path& keptAs);

private:
    template <class T, class Value>
    void write(T (Defaults::*get)() const, void (Defaults::*set)(Value), std::type_identity_t<Value> value,
               void (Settings::*changed)());

    std::shared_ptr<Defaults> m_defaults;
    std::optional<std::string> m_saveError;
};

} // namespace pelmora
