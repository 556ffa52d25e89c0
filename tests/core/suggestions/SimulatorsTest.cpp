/*
 * Tests Simulators, which finds a simulator device's UDID in a command line and reads the device's
 * name from its record under a home folder. Records are built with libplist in XML or binary form
 * and written into a TempDir laid out like a home folder, so name is checked from file to result,
 * while nameInRecord is given raw bytes. Most cases feed missing, malformed, damaged or very
 * deeply nested records and expect no name. libplist itself confirms that a shallow nested record
 * parses.
 */
#include "core/suggestions/Simulators.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>

namespace pelmora {
namespace {

using testing::TempDir;

const std::string udid = "5A3B1C2D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

TEST(Simulators, DeviceIsTheFirstUDIDAfterTheDevicesFolder) {
    const std::string bootstrap =
        "/Users/me/Library/Developer/CoreSimulator/Devices/" + udid + "/data/var/run/launchd_bootstrap.plist";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> device;
    };
    // The match needs the exact-case "CoreSimulator/Devices/" component followed by a full UDID;
    // one character short, lower-case folder names, or nothing after the folder give no device.
    const Case cases[] = {
        {{"launchd_sim", bootstrap}, udid},
        {{"launchd_sim", "/x/CoreSimulator/Devices/" + udid}, udid},
        // Written in lower case, it is kept as written.
        {{"launchd_sim", "/x/CoreSimulator/Devices/5a3b1c2d-4e5f-4a6b-8c7d-9e0f1a2b3c4d/data"},
         "5a3b1c2d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
        // An argument without a UDID there does not stop the search.
        {{"launchd_sim", "/x/CoreSimulator/Devices/.default/data", bootstrap}, udid},
        {{"launchd_sim", "/x/CoreSimulator/Devices/" + udid.substr(1) + "/data"}, std::nullopt},
        {{"launchd_sim", "/x/coresimulator/devices/" + udid + "/data"}, std::nullopt},
        {{"launchd_sim", "/x/CoreSimulator/Devices/"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Simulators::device(c.args), c.device) << (c.args.size() > 1 ? c.args[1] : "");
}

enum class Form { xml, binary };

// A device record as the Simulator keeps it, with the given entries of text.
std::string record(const std::vector<std::pair<std::string, plist_t>>& entries, Form form) {
    // The values set into the dict are released with it by plist_free, and the serialized bytes
    // are copied into the string before their buffer is freed.
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(dict, key.c_str(), value);
    char* data = nullptr;
    std::uint32_t length = 0;
    if (form == Form::xml)
        plist_to_xml(dict, &data, &length);
    else
        plist_to_bin(dict, &data, &length);
    std::string bytes(data, length);
    std::free(data);
    plist_free(dict);
    return bytes;
}

TEST(Simulators, NameIsTheTextNameOfTheDeviceRecordInEitherForm) {
    TempDir home;
    auto place = "Library/Developer/CoreSimulator/Devices/" + udid + "/device.plist";
    for (auto form : {Form::xml, Form::binary}) {
        // The name has non-ASCII bytes and must come back byte for byte; the unsigned state entry
        // shows that other keys are ignored.
        home.write(place, record({{"UDID", plist_new_string(udid.c_str())},
                                  {"name", plist_new_string("iPhone 16 Pro \xc3\xa9")},
                                  {"state", plist_new_uint(3)}},
                                 form));
        EXPECT_EQ(Simulators::name(udid, home.path()), "iPhone 16 Pro \xc3\xa9");

        // A name that is not a string, or no name key at all, gives no name.
        home.write(place, record({{"name", plist_new_uint(16)}}, form));
        EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt);
        home.write(place, record({{"deviceType", plist_new_string("iPhone")}}, form));
        EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt);
    }
}

TEST(Simulators, RecordsWithDatesAreNamed) {
    for (auto form : {Form::xml, Form::binary}) {
        // Date values in the record must not keep the name from being read in either form, nor in
        // hand-written XML.
        auto bytes = record(
            {{"lastBootedAt", plist_new_date(757382400, 0)}, {"name", plist_new_string("iPad")}}, form);
        EXPECT_EQ(Simulators::nameInRecord(bytes), "iPad") << bytes;
    }
    EXPECT_EQ(Simulators::nameInRecord("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                       "<key>lastBootedAt</key><date>2025-01-01T08:30:00Z</date>"
                                       "<key>name</key><string>iPad</string></dict></plist>"),
              "iPad");
}

// Records libplist misreads, found by fuzzing: they must not reach it (ASan tells when they do).
TEST(Simulators, RecordsThatWouldMisleadThePropertyListReaderAreRefused) {
    using namespace std::string_literals;
    const std::string cases[] = {
        // A binary record whose trailer puts its objects and offset table far outside the data.
        "bplist00UDIDQaRdtQn\x10$0F3C5b#\x19\x1e \xff\xff\xff\xff\x00\x08\x19\x1e "s,
        // A date half of which is bytes that are no date.
        "<date>0\xd3\xff\xff\x00\x00\x00\r00Z</date>"s,
        "<plist><dict><key>name</key><string>x</string><key>d</key><date>2025-01-01T08:30:00</date></dict></"
        "plist>",
        "<plist><dict><key>name</key><string>x</string><key>d</key><date/></dict></plist>",
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(Simulators::nameInRecord(bytes), std::nullopt) << bytes;

    // Each binary trailer field out of bounds on its own, in a record that is otherwise whole.
    auto whole = record({{"name", plist_new_string("iPhone")}}, Form::binary);
    ASSERT_EQ(Simulators::nameInRecord(whole), "iPhone");
    // A binary record ends in a 32-byte trailer: the offset size at +6, the reference size at +7,
    // then the object count, top object index and offset table position at +8, +16 and +24, each
    // eight bytes big-endian.
    auto trailer = whole.size() - 32;
    struct Damage {
        const char* name;
        std::size_t at;
        std::string bytes;
    };
    const Damage damages[] = {
        {"offset size 0", trailer + 6, "\x00"s},
        {"offset size 9", trailer + 6, "\x09"s},
        {"reference size 0", trailer + 7, "\x00"s},
        {"no objects", trailer + 8, std::string(8, '\0')},
        {"more objects than the table holds", trailer + 8, "\x00\x00\x00\x00\x00\x01\x00\x00"s},
        {"top object past the last", trailer + 16, "\x00\x00\x00\x00\x00\x01\x00\x00"s},
        {"offset table past the end", trailer + 24, "\x7f\xff\xff\xff\xff\xff\xff\xff"s},
        {"offset table inside the header", trailer + 24, std::string(8, '\0')},
    };
    for (const auto& d : damages) {
        auto bytes = whole;
        // Each damage goes into a fresh copy of the whole record, so only one field is wrong at a
        // time.
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        EXPECT_EQ(Simulators::nameInRecord(bytes), std::nullopt) << d.name;
    }
    // An object's offset in the table beyond the objects.
    std::size_t table = 0;
    // Reads the big-endian offset table position from the trailer.
    for (std::size_t i = 0; i < 8; ++i)
        table = table << 8 | static_cast<unsigned char>(whole[trailer + 24 + i]);
    auto bytes = whole;
    // Overwrites the first table entry, which is offset-size bytes wide, with 0xff bytes, so that
    // object's offset lies beyond the data.
    bytes.replace(table, static_cast<unsigned char>(whole[trailer + 6]),
                  std::string(whole[trailer + 6], '\xff'));
    EXPECT_EQ(Simulators::nameInRecord(bytes), std::nullopt) << "an object past the table";
}

// A binary record of `count` arrays, each holding the next, with 3-byte references and offsets.
std::string nestedArrays(std::uint32_t count) {
    // Each object is a one-element array referring to the next by index, and the last is an empty
    // array. The 3-byte offset table follows, then a trailer with offset and reference size 3,
    // count objects, top object 0 and the table's position.
    auto bigEndian = [](std::string& out, std::uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out += static_cast<char>(value >> shift & 0xff);
    };
    std::string data = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        data += i + 1 < count ? '\xa1' : '\xa0';
        if (i + 1 < count)
            bigEndian(data, i + 1, 3);
    }
    auto table = data.size();
    for (auto offset : offsets)
        bigEndian(data, offset, 3);
    data += std::string(6, '\0') + "\x03\x03";
    bigEndian(data, count, 8);
    bigEndian(data, 0, 8);
    bigEndian(data, table, 8);
    return data;
}

// libplist reads nesting recursively: this one overflowed its stack.
TEST(Simulators, ARecordNestedTooDeepIsRefused) {
    // Each level takes 4 bytes of object and 3 of offset, so 120000 levels come to about 840000
    // bytes, under the 1 MiB bound.
    auto bytes = nestedArrays(120'000);
    ASSERT_LT(bytes.size(), 1024u * 1024u) << "within the size a record may have";
    EXPECT_EQ(Simulators::nameInRecord(bytes), std::nullopt);
    // A well-formed record, only deep.
    auto shallow = nestedArrays(100);
    // A hundred levels parse with libplist directly, which ties the refusal above to depth rather
    // than to the hand-built layout.
    plist_t root = nullptr;
    plist_from_memory(shallow.data(), static_cast<std::uint32_t>(shallow.size()), &root);
    ASSERT_TRUE(root);
    EXPECT_EQ(plist_get_node_type(root), PLIST_ARRAY);
    plist_free(root);
}

TEST(Simulators, NameIsAbsentWhenTheRecordCannotBeRead) {
    TempDir home;
    auto place = "Library/Developer/CoreSimulator/Devices/" + udid + "/device.plist";
    // No file at all gives no name.
    EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt);

    // A record whose root is an array, even one holding the string "name", gives no name.
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("name"));
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(array, &data, &length);
    home.write(place, std::string(data, length));
    std::free(data);
    plist_free(array);
    EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt);

    // Empty data, plain text, a truncated binary header and unclosed XML each give no name.
    for (std::string garbage : {"", "name = iPhone", "bplist00\x01\x02", "<?xml version=\"1.0\"?><plist>"}) {
        home.write(place, garbage);
        EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt) << garbage;
    }

    // Only a UDID names a device's folder.
    home.write("Library/Developer/CoreSimulator/Devices/x/device.plist",
               record({{"name", plist_new_string("x")}}, Form::xml));
    // Placed where "../.." from the Devices folder leads, so a readable record there shows that
    // such an id is not followed.
    home.write("Library/Developer/device.plist", record({{"name", plist_new_string("up")}}, Form::xml));
    EXPECT_EQ(Simulators::name("x", home.path()), std::nullopt);
    EXPECT_EQ(Simulators::name("../..", home.path()), std::nullopt);

    // A pipe in its place would block a reader: it is not read.
    std::filesystem::remove(home / place);
    // A FIFO with no writer would block a reader at open, so name must return without reading it.
    ASSERT_EQ(::mkfifo((home / place).c_str(), 0600), 0);
    EXPECT_EQ(Simulators::name(udid, home.path()), std::nullopt);
}

} // namespace
} // namespace pelmora
