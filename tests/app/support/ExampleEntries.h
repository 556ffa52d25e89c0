#pragma once

#include "app/model/platform/DesktopApp.h"
#include "core/platform/linux/LinuxAppResolver.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace pelmora::testing {

// The entries of folder/applications alone.
inline std::shared_ptr<linux_::LinuxAppResolver> resolverOf(const TempDir& folder) {
    linux_::LinuxAppResolver::Paths paths;
    paths.home = folder.str();
    paths.dataHome = folder.str();
    paths.dataDirs = (folder / "none").string();
    paths.searchPath = (folder / "none").string();
    return std::make_shared<linux_::LinuxAppResolver>(paths, "");
}

// Two desktop entries in an applications folder of their own: the editor, named by its id
// org.example.Editor, and the viewer, whose window class org.example.Viewer differs from its id.
struct ExampleEntries {
    ExampleEntries() {
        folder.write("applications/org.example.Editor.desktop",
                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
        folder.write("applications/viewer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n"
                     "StartupWMClass=org.example.Viewer\n");
    }
    std::string dir() const { return (folder / "applications").string(); }
    // Those entries alone.
    std::shared_ptr<linux_::LinuxAppResolver> resolver() const { return resolverOf(folder); }

    TempDir folder;
    const DesktopApp editor{dir() + "/org.example.Editor.desktop", "org.example.Editor"};
    const DesktopApp viewer{dir() + "/viewer.desktop", "viewer"};
};

} // namespace pelmora::testing
