#pragma once

#include <compare>

namespace pelmora {

// A point in time as the stored files keep it: seconds since 1 January 2001 00:00 UTC.
struct Date {
    double seconds = 0;

    // Seconds between the Unix epoch and 1 January 2001.
    static constexpr double unixOffset = 978307200.0;

    static constexpr Date fromUnix(double unixSeconds) { return Date{unixSeconds - unixOffset}; }
    // Before and after any real moment: the first day of year 1 and of year 4001.
    static constexpr Date distantPast() { return Date{-63114076800.0}; }
    static constexpr Date distantFuture() { return Date{63113904000.0}; }
    constexpr double unixSeconds() const { return seconds + unixOffset; }

    constexpr Date operator+(double interval) const { return Date{seconds + interval}; }
    constexpr Date operator-(double interval) const { return Date{seconds - interval}; }
    constexpr double operator-(Date other) const { return seconds - other.seconds; }
    constexpr Date& operator+=(double interval) {
        seconds += interval;
        return *this;
    }

    constexpr auto operator<=>(const Date&) const = default;
};

} // namespace pelmora
