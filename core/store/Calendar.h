#pragma once

#include "core/store/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace pelmora {

// Calendar days of the Gregorian calendar in one time zone, with its daylight-saving changes.
class Calendar {
public:
    // The zone the user's session runs in (TZ, else /etc/localtime); UTC when it cannot be told.
    static Calendar current();
    // A zone of the time-zone database such as "Europe/Berlin"; none for a name it does not know.
    static std::optional<Calendar> named(const std::string& zone);

    const std::string& zone() const { return m_zone; }
    // The same calendar on a zone of its own, for use on another thread: copies share theirs.
    Calendar clone() const;

    // The first instant of the calendar day that holds the date.
    std::optional<Date> startOfDay(Date date) const;
    // The same wall-clock time the given number of calendar days later (earlier when negative).
    std::optional<Date> addingDays(Date date, int days) const;

private:
    struct Zone;
    Calendar(std::string zone, std::shared_ptr<const Zone> impl);

    std::string m_zone;
    std::shared_ptr<const Zone> m_impl;
};

} // namespace pelmora
