#pragma once

#include "app/model/platform/FileManager.h"

#include <vector>

namespace pelmora {

// Records what it was asked to show.
class FakeFileManager final : public FileManager {
public:
    std::vector<std::filesystem::path> shown;

    void show(const std::filesystem::path& path) override { shown.push_back(path); }
};

} // namespace pelmora
