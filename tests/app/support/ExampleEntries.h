#pragma once

#include "app/model/platform/DesktopApp.h"
#include "support/TempDir.h"

#include <string>

namespace pelmora::testing {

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

    TempDir folder;
    const DesktopApp editor{dir() + "/org.example.Editor.desktop", "org.example.Editor"};
    const DesktopApp viewer{dir() + "/viewer.desktop", "viewer"};
};

} // namespace pelmora::testing
