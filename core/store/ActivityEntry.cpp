/*
 * Builds activity log entries and turns them into JSON objects and back. fromJson reads the eleven
 * keys that toJson writes, under the same names: seven are read as required and four (subjectKey,
 * compressed, freed, freedCompressed) as optional.
 */
#include "core/store/ActivityEntry.h"

namespace pelmora {

// Each call draws a new random id, so two entries built from the same values still differ in id
// and compare unequal.
ActivityEntry::ActivityEntry(Date date, std::string ruleName, std::string subject, std::string outcome,
                             std::uint64_t memory, bool dryRun, std::optional<std::string> subjectKey,
                             std::optional<std::uint64_t> compressed, std::optional<std::uint64_t> freed,
                             std::optional<std::uint64_t> freedCompressed)
    : id(Uuid::random()), date(date), ruleName(std::move(ruleName)), subject(std::move(subject)),
      outcome(std::move(outcome)), memory(memory), dryRun(dryRun), subjectKey(std::move(subjectKey)),
      compressed(compressed), freed(freed), freedCompressed(freedCompressed) {}

// `path` is handed to the reader along with the object; the id is read from the JSON rather than
// drawn anew, so an entry keeps its id across a save and a load.
ActivityEntry ActivityEntry::fromJson(const json::Value& value, const std::string& path) {
    json::ObjectReader object(value, path);
    ActivityEntry entry;
    entry.id = object.required<Uuid>("id");
    entry.date = object.required<Date>("date");
    entry.ruleName = object.required<std::string>("ruleName");
    entry.subject = object.required<std::string>("subject");
    entry.outcome = object.required<std::string>("outcome");
    entry.memory = object.required<std::uint64_t>("memory");
    entry.dryRun = object.required<bool>("dryRun");
    entry.subjectKey = object.optional<std::string>("subjectKey");
    entry.compressed = object.optional<std::uint64_t>("compressed");
    entry.freed = object.optional<std::uint64_t>("freed");
    entry.freedCompressed = object.optional<std::uint64_t>("freedCompressed");
    return entry;
}

// Chains every set on one writer and hands over the finished object with take().
json::Value ActivityEntry::toJson() const {
    json::ObjectWriter out;
    out.set("id", id)
        .set("date", date)
        .set("ruleName", ruleName)
        .set("subject", subject)
        .set("outcome", outcome)
        .set("memory", memory)
        .set("dryRun", dryRun)
        .set("subjectKey", subjectKey)
        .set("compressed", compressed)
        .set("freed", freed)
        .set("freedCompressed", freedCompressed);
    return out.take();
}

} // namespace pelmora
