#include "core/history/Moment.h"

namespace pelmora {

Moment Moment::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    Moment moment;
    moment.date = object.required<Date>("date");
    moment.total = object.required<std::uint64_t>("total");
    moment.used = object.required<std::uint64_t>("used");
    moment.compressed = object.required<std::uint64_t>("compressed");
    moment.swapUsed = object.required<std::uint64_t>("swapUsed");
    moment.pressure = object.required<std::int64_t>("pressure");
    moment.cpu = object.required<double>("cpu");
    moment.cores = object.required<std::int64_t>("cores");
    moment.holders = object.required<std::vector<Holder>>("holders");
    moment.performance = object.optional<double>("performance");
    moment.efficiency = object.optional<double>("efficiency");
    moment.swapIns = object.optional<std::uint64_t>("swapIns");
    return moment;
}

json::Value Moment::toJson() const {
    json::ObjectWriter out;
    out.set("date", date)
        .set("total", total)
        .set("used", used)
        .set("compressed", compressed)
        .set("swapUsed", swapUsed)
        .set("pressure", pressure)
        .set("cpu", cpu)
        .set("cores", cores)
        .set("holders", holders)
        .set("performance", performance)
        .set("efficiency", efficiency)
        .set("swapIns", swapIns);
    return out.take();
}

} // namespace pelmora
