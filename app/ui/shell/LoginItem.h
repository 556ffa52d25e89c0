#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace pelmora {

// Starting the program when the user logs in: a desktop entry in the user's XDG autostart folder.
class LoginItem {
public:
    // `executable` is the program the entry starts, as an absolute path.
    LoginItem(std::filesystem::path autostartFolder, QString executable);

    std::filesystem::path file() const;
    // The entry is there and the desktop has not switched it off.
    bool enabled() const;
    // Writes the entry whole or removes it; the reason, for the user, when that failed.
    std::optional<QString> setEnabled(bool on);

    // The entry's text for that program.
    static QString entry(const QString& executable);
    // A program path as one argument of an entry's Exec line.
    static QString execArgument(const QString& path);

private:
    std::filesystem::path m_folder;
    QString m_executable;
};

} // namespace pelmora
