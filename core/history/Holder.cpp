#include "core/history/Holder.h"

namespace pelmora {

Holder Holder::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    Holder holder;
    holder.key = object.required<std::string>("key");
    holder.title = object.required<std::string>("title");
    holder.bundlePath = object.optional<std::string>("bundlePath");
    holder.memory = object.required<std::uint64_t>("memory");
    holder.compressed = object.required<std::uint64_t>("compressed");
    holder.cpu = object.required<double>("cpu");
    holder.started = object.optional<Date>("started");
    holder.swapIns = object.optional<std::uint64_t>("swapIns");
    return holder;
}

json::Value Holder::toJson() const {
    json::ObjectWriter out;
    out.set("key", key)
        .set("title", title)
        .set("bundlePath", bundlePath)
        .set("memory", memory)
        .set("compressed", compressed)
        .set("cpu", cpu)
        .set("started", started)
        .set("swapIns", swapIns);
    return out.take();
}

} // namespace pelmora
