#include "core/suggestions/Simulators.h"

#include "core/io/Files.h"
#include "core/store/Uuid.h"
#include "core/text/Utf8.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pelmora::Simulators {

namespace {

// Far above any real device record.
constexpr std::size_t maxRecordSize = 1024 * 1024;

std::uint64_t bigEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (char byte : bytes)
        value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

// A record of the Simulator holds a few dozen objects. libplist reads nested objects recursively, so a
// record of some 100,000 objects, each holding the next, overflows its stack.
constexpr std::uint64_t maxObjects = 4096;

// libplist trusts the trailer of a binary record: offsets beyond the data make it read outside it. The
// trailer's sizes, its object count and top object, the offset table and every offset in it must lie
// within the data, the objects between the header and the table.
bool binaryOffsetsFit(std::string_view data) {
    constexpr std::size_t header = 8, trailer = 32;
    if (data.size() < header + 1 + trailer)
        return false;
    auto tail = data.substr(data.size() - trailer);
    std::size_t offsetSize = static_cast<unsigned char>(tail[6]);
    std::size_t referenceSize = static_cast<unsigned char>(tail[7]);
    auto objects = bigEndian(tail.substr(8, 8));
    auto top = bigEndian(tail.substr(16, 8));
    auto table = bigEndian(tail.substr(24, 8));
    auto tableEnd = data.size() - trailer;
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8)
        return false;
    if (objects == 0 || objects > maxObjects || top >= objects || table <= header || table > tableEnd ||
        objects > (tableEnd - table) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < objects; ++i) {
        auto offset = bigEndian(data.substr(table + i * offsetSize, offsetSize));
        if (offset < header || offset >= table)
            return false;
    }
    return true;
}

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// libplist half-parses a malformed <date> and reads past it. Every date must have the one form property
// lists are written with, 2024-01-31T12:00:00Z.
bool datesWellFormed(std::string_view data) {
    constexpr std::string_view open = "<date", close = "</date>";
    for (auto at = data.find(open); at != std::string_view::npos; at = data.find(open, at + 1)) {
        auto rest = data.substr(at + open.size());
        if (!rest.starts_with('>'))
            return false;
        auto text = rest.substr(1, 20);
        if (text.size() < 20 || !rest.substr(21).starts_with(close) || !isDigits(text.substr(0, 4)) ||
            text[4] != '-' || !isDigits(text.substr(5, 2)) || text[7] != '-' ||
            !isDigits(text.substr(8, 2)) || text[10] != 'T' || !isDigits(text.substr(11, 2)) ||
            text[13] != ':' || !isDigits(text.substr(14, 2)) || text[16] != ':' ||
            !isDigits(text.substr(17, 2)) || text[19] != 'Z')
            return false;
    }
    return true;
}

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
    auto data = io::readFile(file.native(), maxRecordSize);
    if (!data)
        return std::nullopt;
    return nameInRecord(*data);
}

std::optional<std::string> nameInRecord(const std::string& data) {
    if (data.starts_with("bplist") ? !binaryOffsetsFit(data) : !datesWellFormed(data))
        return std::nullopt;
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
