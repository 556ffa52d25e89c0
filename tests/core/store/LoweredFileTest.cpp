#include "core/store/LoweredFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::TempDir;

// What this version writes names each process by its boot and start in ticks too; what an earlier one
// wrote, without them, still loads, as does an entry of a platform that does not name its boot.
TEST(LoweredFile, EntriesKeepTheirBootAndTicksAndThoseOfEarlierVersionsLoadWithoutThem) {
    TempDir dir;
    Lowered known{Date{100}, Date{200}, ThreadPriority{0, 0, 5, 2, 4}, 0x3f2a9c1e5b7d4e08, 55'000};
    Lowered unknown{Date{300}, Date{400}, ThreadPriority{0, 0, std::nullopt, 2, 4}};
    ASSERT_FALSE(LoweredFile::save(dir.path(), {{42, known}, {43, unknown}}));
    auto text = testing::readFile(dir / "lowered.json");
    EXPECT_NE(text.find(R"("boot":"3f2a9c1e5b7d4e08")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("startTicks":55000)"), std::string::npos) << text;
    EXPECT_EQ(LoweredFile::load(dir.path()), (std::map<std::int32_t, Lowered>{{42, known}, {43, unknown}}));

    struct Case {
        const char* what;
        const char* file;
        std::map<std::int32_t, Lowered> loaded;
    };
    const char* earlier = R"([{"pid":42,"start":100,"at":200,"policy":0,"rtPriority":0,"nice":5,)"
                          R"("ioClass":2,"ioLevel":4}])";
    const Case cases[] = {
        {"written by an earlier version",
         earlier,
         {{42, Lowered{Date{100}, Date{200}, ThreadPriority{0, 0, 5, 2, 4}}}}},
        {"a boot that is no boot",
         R"([{"pid":42,"start":100,"at":200,"policy":0,"rtPriority":0,)"
         R"("ioClass":2,"ioLevel":4,"boot":"x","startTicks":1}])",
         {}},
        {"a boot without its ticks",
         R"([{"pid":42,"start":100,"at":200,"policy":0,"rtPriority":0,)"
         R"("ioClass":2,"ioLevel":4,"boot":"3f2a9c1e5b7d4e08"}])",
         {}},
    };
    for (const auto& c : cases) {
        dir.write("lowered.json", c.file);
        EXPECT_EQ(LoweredFile::load(dir.path()), c.loaded) << c.what;
    }
}

} // namespace
} // namespace pelmora
