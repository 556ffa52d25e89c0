#include "core/suggestions/Simulators.h"

#include "core/store/Uuid.h"
#include "core/text/Utf8.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace pelmora::Simulators {

namespace {

// Far above any real device record.
constexpr std::uintmax_t maxRecordSize = 1024 * 1024;

} // namespace

std::optional<std::string> device(const std::vector<std::string>& args) {
    constexpr std::string_view marker = "/CoreSimulator/Devices/";
    for (const auto& arg : args) {
        auto at = arg.find(marker);
        if (at == std::string::npos)
            continue;
        auto start = at + marker.size();
        auto text = std::string_view(arg).substr(start, arg.find('/', start) - start);
        if (Uuid::parse(text))
            return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> name(const std::string& device, const std::filesystem::path& home) {
    // The device comes from a process's arguments: only a UDID may name a folder.
    if (!Uuid::parse(device))
        return std::nullopt;
    auto file = home / "Library/Developer/CoreSimulator/Devices" / device / "device.plist";
    // file_size fails for anything but a regular file, so a pipe there cannot block the caller.
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > maxRecordSize)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t entry = plist_dict_get_item(root, "name");
    if (!entry || plist_get_node_type(entry) != PLIST_STRING)
        return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(entry, &length);
    if (!text)
        return std::nullopt;
    return utf8::sanitize(std::string_view(text, length));
}

} // namespace pelmora::Simulators
