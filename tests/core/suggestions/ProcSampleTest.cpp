/*
 * Tests how ProcSample picks the text that rules match against, how inRAM discounts compressed
 * memory by a ratio, and how cores words a CPU share.
 */
#include "core/model/ProcSample.h"
#include "core/suggestions/Cores.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

TEST(ProcSampleRuleMatch, IsTheFirstLaterPathArgumentsFileNameElseTheName) {
    struct Case {
        std::vector<std::string> args;
        const char* match;
    };
    // Arguments after the first are searched for one that contains a slash and is not an option;
    // its last component is used, ignoring a trailing slash ("bin/" gives "bin"). Without such an
    // argument the sample's name is used, as with "pytest" or a lone full path.
    const Case cases[] = {
        {{"node", "/Users/me/site/node_modules/vite/bin/vite.js", "--port", "5173"}, "vite.js"},
        {{"python3", "-m", "pytest"}, "python3"},
        {{"python3", "-u", "./serve.py"}, "serve.py"},
        {{"python3", "--config=/etc/x.conf", "lib/run.py"}, "run.py"},
        {{"/usr/bin/python3"}, "python3"},
        {{"/usr/bin/python3", "serve.py"}, "python3"},
        {{"ruby", "bin/", "other/x.rb"}, "bin"},
        {{}, "python3"},
    };
    for (const auto& c : cases) {
        ProcSample sample;
        sample.name = "python3";
        sample.args = c.args;
        EXPECT_EQ(sample.ruleMatch(), c.match) << sample.commandLine();
    }
}

TEST(ProcSampleInRAM, CountsTheCompressedPartAtTheRatio) {
    struct Case {
        std::uint64_t footprint;
        std::uint64_t compressed;
        double ratio;
        std::uint64_t inRAM;
    };
    // The result is footprint minus compressed plus compressed divided by the ratio: 100 - 40 +
    // 40/4 = 70 MiB. A ratio under 1, or NaN, leaves the footprint whole. Compressed beyond the
    // footprint counts as the whole footprint, giving 100/2 = 50. The division rounds down, so 100
    // - 3 + 3/2 gives 98.
    const Case cases[] = {
        {100 * MiB, 40 * MiB, 4, 70 * MiB},
        {100 * MiB, 40 * MiB, 0.5, 100 * MiB},
        {100 * MiB, 40 * MiB, 1, 100 * MiB},
        {100 * MiB, 40 * MiB, std::numeric_limits<double>::quiet_NaN(), 100 * MiB},
        {100 * MiB, 400 * MiB, 2, 50 * MiB},
        {100, 3, 2, 98},
    };
    for (const auto& c : cases) {
        ProcSample sample;
        sample.footprint = c.footprint;
        sample.compressed = c.compressed;
        EXPECT_EQ(sample.inRAM(c.ratio), c.inRAM) << c.footprint << " " << c.compressed << " " << c.ratio;
    }
}

TEST(Cores, WordsAShareAsBusyCores) {
    const Locale english{"en_US"};
    struct Case {
        double percent;
        std::optional<std::string> kind;
        const char* text;
    };
    const Case cases[] = {
        {100, std::nullopt, "1 core"},
        {104, std::nullopt, "1 core"},
        {0, std::nullopt, "0 cores"},
        {250, std::nullopt, "2.5 cores"},
        {50, "performance", "0.5 performance cores"},
        {96, "performance", "1 performance core"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cores(c.percent, c.kind, english), c.text) << c.percent;
    EXPECT_EQ(cores(250, std::nullopt, Locale{"de_DE"}), "2,5 cores");
}

} // namespace
} // namespace pelmora
