#include "core/model/ProcSample.h"

#include "core/text/Text.h"

#include <algorithm>
#include <array>

namespace pelmora {

std::string ProcSample::commandLine() const {
    if (args.empty())
        return path;
    std::string line = args.front();
    for (std::size_t i = 1; i < args.size(); ++i)
        line.append(" ").append(args[i]);
    return line;
}

bool ProcSample::isSystem() const {
    return desktopInfrastructure || hasSystemPrefix(path, linuxSystemPrefixes());
}

std::uint64_t ProcSample::inRAM(double ratio) const {
    std::uint64_t held = std::min(compressed, footprint);
    // A ratio at or below 1, or none at all (NaN), counts as 1.
    if (!(ratio > 1))
        return footprint;
    // Dividing by more than 1 rounds below held even where held itself does not fit a double exactly.
    return footprint - held + static_cast<std::uint64_t>(static_cast<double>(held) / ratio);
}

std::string ProcSample::ruleMatch() const {
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.starts_with('-') || arg.find('/') == std::string_view::npos)
            continue;
        return std::string(text::lastPathComponent(arg));
    }
    return name;
}

std::span<const std::string_view> linuxSystemPrefixes() {
    // /usr as a whole holds node, python and ruby, so only the folders of the system's own daemons count.
    static constexpr std::array<std::string_view, 6> prefixes{
        "/usr/lib/systemd/", "/lib/systemd/", "/usr/libexec/", "/usr/sbin/", "/sbin/", "/usr/lib/xorg/"};
    return prefixes;
}

std::span<const std::string_view> macSystemPrefixes() {
    static constexpr std::array<std::string_view, 5> prefixes{"/System/", "/usr/", "/bin/", "/sbin/",
                                                              "/Library/Apple/"};
    return prefixes;
}

bool hasSystemPrefix(std::string_view path, std::span<const std::string_view> prefixes) {
    for (auto prefix : prefixes)
        if (path.starts_with(prefix))
            return true;
    return false;
}

} // namespace pelmora
