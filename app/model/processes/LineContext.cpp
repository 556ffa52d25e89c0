/*
 * Names apps and writes home paths for lines. appName asks the resolver, falls back to the bundle
 * path's last component without ".desktop", strips every ".app", and caches the first answer per
 * path. nameApp seeds that same cache.
 */
#include "app/model/processes/LineContext.h"

#include "core/text/Text.h"

#include <string_view>
#include <utility>

namespace pelmora {

namespace {

// Every ".app" goes, not only a trailing one: "Foo.app/Bar.app" appends "Foo", resumes at 7,
// appends "/Bar", then the empty rest, giving "Foo/Bar".
std::string withoutApp(std::string_view name) {
    constexpr std::string_view suffix = ".app";
    std::string out;
    std::size_t from = 0;
    for (auto found = name.find(suffix); found != std::string_view::npos; found = name.find(suffix, from)) {
        out.append(name.substr(from, found - from));
        from = found + suffix.size();
    }
    out.append(name.substr(from));
    return out;
}

} // namespace

LineContext::LineContext(std::shared_ptr<AppResolver> apps, std::filesystem::path home, const Locale& locale)
    : m_apps(std::move(apps)), m_home(home.string()), m_titles(locale) {}

std::string LineContext::appName(const std::string& bundlePath) const {
    if (auto known = m_names.find(bundlePath); known != m_names.end())
        return known->second;
    auto info = m_apps ? m_apps->app(bundlePath) : std::nullopt;
    std::string name = info ? info->name : "";
    if (name.empty()) {
        // What a file manager shows for an entry it cannot read: its file name without the extension.
        std::string_view file = text::lastPathComponent(bundlePath);
        // The size check keeps a file named just ".desktop" whole rather than leaving an empty
        // name.
        if (file.ends_with(".desktop") && file.size() > 8)
            file.remove_suffix(8);
        name = std::string(file);
    }
    // The cache stores the stripped name, so the answer matches what nameApp would have stored for
    // the same name.
    return m_names.emplace(bundlePath, withoutApp(name)).first->second;
}

std::function<std::string(const std::string& bundlePath)> LineContext::appNames() const {
    return [this](const std::string& bundlePath) { return appName(bundlePath); };
}

void LineContext::nameApp(const std::string& bundlePath, std::string name) {
    m_names.try_emplace(bundlePath, withoutApp(name));
}

std::string LineContext::homeForm(const std::string& path) const {
    return text::homeForm(path, m_home);
}

} // namespace pelmora
