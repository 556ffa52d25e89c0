#pragma once

#include "app/model/text/UserLocale.h"
#include "core/platform/AppResolver.h"
#include "core/text/TextOrder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace pelmora {

// What lines are named and ordered by: the app resolver that names apps, the home folder that paths
// inside it are written from ("~"), the names found so far and the order of titles. Each model owns one
// and hands it to Line::build and Line::sorted, so that two models in one process never share names.
// Main thread only.
class LineContext {
public:
    // Without a resolver apps go by their file names; without a home no path is written from "~".
    explicit LineContext(std::shared_ptr<AppResolver> apps = nullptr, std::filesystem::path home = {},
                         const Locale& locale = userLocale());
    LineContext(const LineContext&) = delete;
    LineContext& operator=(const LineContext&) = delete;

    // The display name of an app without any ".app", as the resolver names it, else its file name; the
    // first answer for a path is kept for the life of the context.
    std::string appName(const std::string& bundlePath) const;
    // appName as a function, for the lists that take one; it must not outlive the context.
    std::function<std::string(const std::string& bundlePath)> appNames() const;
    // Gives a name to an app whose desktop entry may not exist here, such as one of the demo world's; a
    // path that already has a name keeps it.
    void nameApp(const std::string& bundlePath, std::string name);

    // A path inside the home folder written from "~" (text::homeForm).
    std::string homeForm(const std::string& path) const;

    // Negative when title a sorts before b, zero when they are equal in this order, positive otherwise.
    int compareTitles(std::string_view a, std::string_view b) const { return m_titles.compare(a, b); }

private:
    std::shared_ptr<AppResolver> m_apps;
    std::string m_home;
    // A cache of appName's answers: asking again gives the same name. Bound: one per app (a desktop
    // entry) named.
    mutable std::unordered_map<std::string, std::string> m_names;
    TextOrder m_titles;
};

} // namespace pelmora
