#pragma once

#include "app/model/settings/SettingKeys.h"

#include <map>
#include <string>

namespace pelmora::testing {

// A value of each key's type that is not its fallback, so that reading it back shows it was written.
inline bool otherThanFallback(const setting::Flag& key) {
    return !key.fallback;
}
inline std::int64_t otherThanFallback(const setting::Integer& key) {
    return key.fallback + 7;
}
inline Date otherThanFallback(const setting::Moment&) {
    return Date{790000000.25};
}
inline std::string otherThanFallback(const setting::Text& key) {
    return std::string(key.fallback) + " typed";
}
inline std::map<std::string, Date> otherThanFallback(const setting::Dates&) {
    return {{"idle:/usr/share/applications/a.desktop", Date{800000000.5}}, {"b", Date{-3}}};
}

} // namespace pelmora::testing
