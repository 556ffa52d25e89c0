#include "core/store/LoweredFile.h"

#include "core/io/Files.h"
#include "core/model/Boot.h"
#include "core/store/Json.h"

#include <vector>

namespace pelmora::LoweredFile {

namespace {

constexpr const char* fileName = "lowered.json";
// A few entries a line; far above what a person lowers.
constexpr std::size_t fileLimit = 1 << 20;

struct Entry {
    std::int32_t pid = 0;
    Lowered lowered;

    static Entry fromJson(const json::Value& value, const std::string& path) {
        json::ObjectReader object(value, path);
        Entry entry;
        entry.pid = object.required<std::int32_t>("pid");
        entry.lowered.start = object.required<Date>("start");
        entry.lowered.at = object.required<Date>("at");
        auto& original = entry.lowered.original;
        original.policy = object.required<std::int32_t>("policy");
        original.rtPriority = object.required<std::int32_t>("rtPriority");
        original.nice = object.optional<std::int32_t>("nice");
        original.ioClass = object.required<std::int32_t>("ioClass");
        original.ioLevel = object.required<std::int32_t>("ioLevel");
        // Written since processes are known by their boot; without it, by the start time alone.
        if (auto boot = object.optional<std::string>("boot")) {
            auto known = bootFromText(*boot);
            if (!known)
                throw json::Error(json::Error::Kind::dataCorrupted, path, "Not a boot: " + *boot);
            entry.lowered.boot = *known;
            entry.lowered.startTicks = object.required<std::uint64_t>("startTicks");
        }
        return entry;
    }

    json::Value toJson() const {
        const auto& original = lowered.original;
        json::ObjectWriter out;
        out.set("pid", pid).set("start", lowered.start).set("at", lowered.at);
        out.set("policy", original.policy).set("rtPriority", original.rtPriority).set("nice", original.nice);
        out.set("ioClass", original.ioClass).set("ioLevel", original.ioLevel);
        if (lowered.boot != 0)
            out.set("boot", bootText(lowered.boot)).set("startTicks", lowered.startTicks);
        return out.take();
    }
};

} // namespace

std::map<std::int32_t, Lowered> load(const std::filesystem::path& directory) {
    auto bytes = io::readFile((directory / fileName).native(), fileLimit);
    if (!bytes)
        return {};
    std::map<std::int32_t, Lowered> lowered;
    try {
        for (auto& entry : json::decode<std::vector<Entry>>(json::parse(*bytes)))
            lowered[entry.pid] = entry.lowered;
    } catch (const json::Error&) {
        return {};
    }
    return lowered;
}

std::error_code save(const std::filesystem::path& directory, const std::map<std::int32_t, Lowered>& lowered) {
    std::vector<Entry> entries;
    for (const auto& [pid, entry] : lowered)
        entries.push_back({pid, entry});
    std::string bytes;
    try {
        bytes = json::compact(json::encode(entries));
    } catch (const json::Error&) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return io::writeFileAtomically((directory / fileName).native(), bytes, io::Access::ownerOnly);
}

} // namespace pelmora::LoweredFile
