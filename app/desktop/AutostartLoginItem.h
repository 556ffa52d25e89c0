#pragma once

#include "app/model/platform/LoginItem.h"

#include <QString>

#include <filesystem>

namespace pelmora {

// The login item as a desktop entry in the user's XDG autostart folder.
class AutostartLoginItem final : public LoginItem {
public:
    // `executable` is the program the entry starts, as an absolute path.
    AutostartLoginItem(std::filesystem::path autostartFolder, QString executable);

    std::filesystem::path file() const;
    // The entry is there and the desktop has not switched it off.
    bool enabled() const override;
    // Writes the entry whole or removes it.
    std::optional<std::string> setEnabled(bool on) override;

    // The entry's text for that program.
    static QString entry(const QString& executable);
    // A program path as one argument of an entry's Exec line.
    static QString execArgument(const QString& path);

private:
    std::filesystem::path m_folder;
    QString m_executable;
};

} // namespace pelmora
