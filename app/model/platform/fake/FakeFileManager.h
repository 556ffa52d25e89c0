#pragma once

#include "app/model/platform/FileManager.h"

#include <vector>

namespace pelmora {

// Records what it was asked to show and to open.
class FakeFileManager final : public FileManager {
public:
    std::vector<std::filesystem::path> shown;
    std::vector<std::filesystem::path> opened;

    void show(const std::filesystem::path& path) override { shown.push_back(path); }
    void open(const std::filesystem::path& path) override { opened.push_back(path); }
};

} // namespace pelmora
