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

std::string ProcSample::ruleMatch() const {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].find('/') != std::string::npos && !args[i].starts_with('-'))
            return std::string(text::lastPathComponent(args[i]));
    return name;
}

std::uint64_t ProcSample::inRAM(double ratio) const {
    auto held = std::min(compressed, footprint);
    // Also catches a ratio that is not a number.
    if (!(ratio > 1))
        return footprint;
    auto stored = static_cast<std::uint64_t>(static_cast<double>(held) / ratio);
    return footprint - held + std::min(stored, held);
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
