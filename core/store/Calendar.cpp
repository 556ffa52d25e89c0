#include "core/store/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace pelmora {

struct Calendar::Zone {
    explicit Zone(std::unique_ptr<icu::TimeZone> timeZone) : zone(std::move(timeZone)) {
        UErrorCode status = U_ZERO_ERROR;
        made = std::make_unique<icu::GregorianCalendar>(*zone, status);
        if (U_FAILURE(status))
            made.reset();
    }

    std::unique_ptr<icu::TimeZone> zone;
    // Made once and copied for each question: making a calendar looks up its locale's week data.
    std::unique_ptr<icu::Calendar> made;
};

namespace {

std::string idOf(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

} // namespace

Calendar::Calendar(std::string zone, std::shared_ptr<const Zone> impl)
    : m_zone(std::move(zone)), m_impl(std::move(impl)) {}

Calendar Calendar::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone || *zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::getGMT()->clone());
    std::string id = idOf(*zone);
    return Calendar(std::move(id), std::make_shared<const Zone>(std::move(zone)));
}

Calendar Calendar::clone() const {
    return Calendar(m_zone,
                    std::make_shared<const Zone>(std::unique_ptr<icu::TimeZone>(m_impl->zone->clone())));
}

std::optional<Calendar> Calendar::named(const std::string& name) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return Calendar(name, std::make_shared<const Zone>(std::move(zone)));
}

namespace {

// A wall-clock time skipped by a change to summer time resolves to the first instant after it, so
// the start of a day that begins with the change is that instant.
template <class Adjust>
std::optional<Date> adjusted(const icu::Calendar* made, Date date, Adjust adjust) {
    std::unique_ptr<icu::Calendar> calendar(made ? made->clone() : nullptr);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(date.unixSeconds() * 1000.0, status);
    adjust(*calendar, status);
    UDate result = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return Date::fromUnix(result / 1000.0);
}

void toMidnight(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

} // namespace

std::optional<Date> Calendar::startOfDay(Date date) const {
    return adjusted(m_impl->made.get(), date,
                    [](icu::Calendar& calendar, UErrorCode&) { toMidnight(calendar); });
}

std::optional<Date> Calendar::addingDays(Date date, int days) const {
    return adjusted(m_impl->made.get(), date, [days](icu::Calendar& calendar, UErrorCode& status) {
        calendar.add(UCAL_DATE, days, status);
    });
}

} // namespace pelmora
