#pragma once

#include "app/model/settings/Defaults.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // Any key of SettingKeys.h.
    template <class Key>
    typename Key::Type get(const Key& key) const {
        return m_defaults->get(key);
    }
    // Writes the key, and emits its signal when the value read back differs from the one before.
    template <class Key>
    void set(const Key& key, const typename Key::Type& value) {
        auto before = get(key);
        m_defaults->set(key, value);
        if (get(key) != before)
            changed(key.name);
    }

    // The settings by name, as the views use them.
    bool showInMenuBar() const { return get(setting::showInMenuBar); }
    void setShowInMenuBar(bool value) { set(setting::showInMenuBar, value); }
    // As stored; the loop keeps it within the key's limits.
    std::int64_t openInterval() const { return get(setting::openInterval); }
    void setOpenInterval(std::int64_t seconds) { set(setting::openInterval, seconds); }
    bool notifyOnAction() const { return get(setting::notifyOnAction); }
    void setNotifyOnAction(bool value) { set(setting::notifyOnAction, value); }
    bool notifyAboutSuggestions() const { return get(setting::notifyAboutSuggestions); }
    void setNotifyAboutSuggestions(bool value) { set(setting::notifyAboutSuggestions, value); }
    bool warnSwapGrowth() const { return get(setting::warnSwapGrowth); }
    void setWarnSwapGrowth(bool value) { set(setting::warnSwapGrowth, value); }
    bool backupToICloud() const { return get(setting::backupToICloud); }
    void setBackupToICloud(bool value) { set(setting::backupToICloud, value); }
    bool rulesPaused() const { return get(setting::rulesPaused); }
    void setRulesPaused(bool value) { set(setting::rulesPaused, value); }
    std::map<std::string, Date> hiddenSuggestions() const { return get(setting::hiddenSuggestions); }
    void setHiddenSuggestions(const std::map<std::string, Date>& value) {
        set(setting::hiddenSuggestions, value);
    }
    Date lastSwapWarning() const { return get(setting::lastSwapWarning); }
    void setLastSwapWarning(Date value) { set(setting::lastSwapWarning, value); }
    Date lastSuggestionNotice() const { return get(setting::lastSuggestionNotice); }
    void setLastSuggestionNotice(Date value) { set(setting::lastSuggestionNotice, value); }
    std::string activityFilter() const { return get(setting::activityFilter); }
    void setActivityFilter(const std::string& value) { set(setting::activityFilter, value); }
    std::string grouping() const { return get(setting::grouping); }
    void setGrouping(const std::string& value) { set(setting::grouping, value); }
    std::int64_t historyRange() const { return get(setting::historyRange); }
    void setHistoryRange(std::int64_t hours) { set(setting::historyRange, hours); }
    std::string statsPeriod() const { return get(setting::statsPeriod); }
    void setStatsPeriod(const std::string& value) { set(setting::statsPeriod, value); }

    // Why the settings file could not be written the last time; none once a write succeeded. The
    // values still hold for this run.
    const std::optional<std::string>& saveError() const { return m_saveError; }

    // Fixed for the run: read at start only.
    bool demo() const { return get(setting::demo); }
    std::optional<std::string> renderSnapshots() const { return get(setting::renderSnapshots); }

signals:
    // One for each changeable key, named after it: the key's name followed by "Changed".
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
    // Emits the key's signal, named after it.
    void changed(std::string_view key);

    std::shared_ptr<Defaults> m_defaults;
    std::optional<std::string> m_saveError;
};

} // namespace pelmora
