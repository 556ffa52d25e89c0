#pragma once

#include "app/ui/UiWorld.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmora::testing {

// The push button among the widget's children that shows that text.
inline QPushButton* button(QWidget& parent, const QString& text) {
    for (auto* each : parent.findChildren<QPushButton*>())
        if (each->text() == text)
            return each;
    return nullptr;
}

// The views' model with what the rules views also need: commands with their arguments, apps with
// their desktop entries in the temporary home, and the rules file on disk.
class RulesWorld : public UiWorld {
public:
    static constexpr std::uint64_t MiB = testing::MiB;

    // A command of the user's that started ten minutes ago, with its arguments when given.
    void add(std::int32_t pid, std::string name, std::uint64_t footprint,
             std::vector<std::string> args = {}) {
        UiWorld::add(pid, std::move(name), footprint);
        if (!args.empty())
            (*processes)[pid].args = std::move(args);
    }

    // A process of the app with that desktop id, whose entry in the home folder is named `name`.
    void addApp(std::int32_t pid, const std::string& id, const std::string& name, std::uint64_t footprint) {
        auto entry = (h.home / "applications" / (id + ".desktop")).string();
        std::filesystem::create_directories(h.home / "applications");
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << id << "\n";
        auto program = "/opt/" + id + "/" + id + std::to_string(pid);
        add(pid, id, footprint);
        (*processes)[pid].path = program;
        (*processes)[pid].args = {program};
        h.apps->bundles[program] = entry;
        h.apps->apps[entry] = AppInfo{id, name, ""};
    }

    // The rules as the file on disk holds them.
    std::vector<Rule> stored() const { return h.store().loadRules(); }
};

// Shows the widget on the offscreen screen and lets it lay itself out.
inline void showNow(QWidget& widget) {
    widget.resize(1000, 700);
    widget.show();
    QApplication::processEvents();
}

} // namespace pelmora::testing
