#include "core/platform/linux/LinuxProcesses.h"
#include "core/system/ProcessReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A /proc of one process, pid 100, in a private folder made once per run.
const std::filesystem::path& root() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::create_directories(std::filesystem::path(pattern) / "proc/100");
        return std::filesystem::path(pattern) / "proc";
    }();
    return folder;
}

void write(const char* name, std::string_view content) {
    std::ofstream(root() / "100" / name, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace

// The files a pass reads of a process, through a fixture root: stat, then status after the first NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto cut = std::min(text.find('\0'), text.size());
    write("stat", text.substr(0, cut));
    write("status", text.substr(std::min(cut + 1, text.size())));
    linux_::LinuxProcesses processes(root().string(), 1'700'000'000'000'000);
    processes.pids();
    ProcessReader(processes).read(100);
    return 0;
}
