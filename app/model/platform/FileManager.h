#pragma once

#include <filesystem>

namespace pelmora {

// The desktop's file manager, and what opens a file. Programs it starts get the limits the user's
// other programs get, not those Pelmora raised for itself.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Opens a window on a folder, or on a file's folder with the file selected. Returns at once; a
    // failure is not reported.
    virtual void show(const std::filesystem::path& path) = 0;
    // Opens a file in the app the desktop opens it with. Returns at once; a failure is not reported.
    virtual void open(const std::filesystem::path& path) = 0;
};

} // namespace pelmora
