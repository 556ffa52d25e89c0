#include "app/ui/common/WidestFigures.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace pelmora::WidestFigures {

namespace {

constexpr std::uint64_t kibibyte = 1024;
constexpr std::uint64_t mebibyte = kibibyte * 1024;
constexpr std::uint64_t gibibyte = mebibyte * 1024;

// Dates make many formatter calls: each list is made once per thread and key.
template <class Make>
const std::vector<std::string>& cachedList(const std::string& key, Make make) {
    thread_local std::unordered_map<std::string, std::vector<std::string>> lists;
    auto found = lists.find(key);
    if (found == lists.end())
        found = lists.emplace(key, make()).first;
    return found->second;
}

} // namespace

std::vector<std::string> bytes(const Locale& locale) {
    return cachedList("bytes|" + locale.identifier, [&] {
        // The largest count of each unit that still rounds to it: a megabyte figure from 1000 MiB on is
        // given in gigabytes.
        return std::vector<std::string>{
            Format::bytes(0, locale),
            Format::bytes(1023 * kibibyte, locale),
            Format::bytes(999 * mebibyte + 900 * kibibyte, locale),
            Format::bytes(999 * gibibyte + 1013 * mebibyte, locale),
        };
    });
}

std::vector<std::string> bytesOfTotal(const Locale& locale) {
    return cachedList("of|" + locale.identifier, [&] {
        std::vector<std::string> out;
        for (const auto& part : bytes(locale))
            for (const auto& whole : bytes(locale))
                out.push_back(part + " of " + whole);
        return out;
    });
}

std::vector<std::string> digits(int count) {
    std::vector<std::string> out;
    for (char digit = '0'; digit <= '9'; ++digit)
        out.emplace_back(static_cast<std::size_t>(std::max(count, 1)), digit);
    return out;
}

std::vector<std::string> durations(const Locale& locale) {
    return cachedList("spans|" + locale.identifier, [&] {
        constexpr double hour = 3600;
        constexpr double day = 24 * hour;
        Date since{0};
        return std::vector<std::string>{
            Format::duration(since, Date{23 * hour + 59 * 60}, locale),
            Format::duration(since, Date{999 * day + 23 * hour}, locale),
        };
    });
}

std::vector<std::string> dates(Format::DateForm form, const Locale& locale) {
    return cachedList("dates|" + std::to_string(static_cast<int>(form)) + "|" + locale.identifier, [&] {
        using namespace std::chrono;
        std::vector<std::string> out;
        // Read in UTC, so that the day and hour are the ones meant wherever the session is.
        for (unsigned month = 1; month <= 12; ++month)
            for (unsigned day = 22; day <= 28; ++day)
                for (int hour : {10, 22}) {
                    sys_days midnight =
                        year_month_day{year{2028}, std::chrono::month{month}, std::chrono::day{day}};
                    auto unix =
                        duration_cast<seconds>(midnight.time_since_epoch()).count() + hour * 3600 + 58 * 60;
                    out.push_back(
                        Format::date(Date::fromUnix(static_cast<double>(unix)), form, locale, "UTC"));
                }
        return out;
    });
}

int width(const std::vector<std::string>& texts, const QFont& font) {
    // The blocks and the tables ask at every sample for the same lists in the same font; shaping a list
    // of texts costs far more than looking it up, so each list is measured once per font.
    thread_local std::unordered_map<std::string, int> measured;
    std::string key = font.key().toStdString();
    for (const auto& text : texts) {
        key += '\n';
        key += text;
    }
    if (auto found = measured.find(key); found != measured.end())
        return found->second;
    // Whole pixels short of a fraction of one are enough to cut a text.
    QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const auto& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    int whole = static_cast<int>(std::ceil(widest));
    // A few lists in a few fonts; a bound all the same.
    if (measured.size() >= 256)
        measured.clear();
    measured.emplace(std::move(key), whole);
    return whole;
}

} // namespace pelmora::WidestFigures
