/*
 * Decodes any text as a rules file and encodes the result. Then, when the text parses as JSON, it
 * decodes that value as each of four store records and encodes it back. Only JSON and rules-file
 * errors are caught.
 */
#include "core/history/Moment.h"
#include "core/projects/ParkedProject.h"
#include "core/rules/Rule.h"
#include "core/store/ActivityEntry.h"
#include "core/store/Json.h"
#include "core/store/RuleFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Each record type gets its own try, so one failing decode does not skip the rest.
template <class T>
void decode(const pelmora::json::Value& value) {
    try {
        pelmora::json::encode(pelmora::json::decode<T>(value));
    } catch (const pelmora::json::Error&) {
    }
}

} // namespace

// The records of the store's files and of rules files, decoded from any JSON and written again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        RuleFile::encode(RuleFile::decode(text));
    } catch (const json::Error&) {
    } catch (const RuleFile::Refused&) {
    }
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const json::Error&) {
        // Text that is not JSON leaves nothing for the record decoders.
        return 0;
    }
    decode<std::vector<Rule>>(value);
    decode<ActivityEntry>(value);
    decode<Moment>(value);
    decode<std::vector<ParkedProject>>(value);
    return 0;
}
