#pragma once

#include <filesystem>

namespace pelmora {

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Opens a window on a folder, or on a file's folder with the file selected. Returns at once; a
    // failure is not reported.
    virtual void show(const std::filesystem::path& path) = 0;
};

} // namespace pelmora
