/*
 * Tests that MemoryFigures::of turns a MemoryState into the memory block's figures: the gauge
 * value, range and accessible texts, the pressure title and tone, and the ordered rows of label,
 * value, tone, help and note, read under the english and german locales. Each test starts from the
 * sixteenGiB state and changes one part of it, often driven by a table of cases. The row helper
 * finds a row by its label, so the cases do not depend on where an optional row such as "Read
 * back" lands in the list.
 */
#include "app/ui/blocks/MemoryFigures.h"
#include "support/Locales.h"
#include "support/Units.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

using testing::english;
using testing::german;
using testing::GiB;
using testing::MiB;

// Baseline state: used memory is app + wired + compressed = 6 + 2 + 1 = 9 GiB, which the tests
// expect as the gauge value and as "9 GB of 16 GB". The ratio 2.349 is expected to read as "2.3".
MemoryState sixteenGiB(Pressure pressure = Pressure::normal) {
    MemoryState state;
    state.memory.total = 16 * GiB;
    state.memory.app = 6 * GiB;
    state.memory.wired = 2 * GiB;
    state.memory.compressed = 1 * GiB;
    state.memory.swapUsed = 512 * MiB;
    state.memory.swapTotal = 2 * GiB;
    state.memory.pressure = pressure;
    state.memory.compressionRatio = 2.349;
    return state;
}

// Returns null when no row has the label; the read-back test asserts on that before it
// dereferences the result.
const FigureRow* row(const MemoryFigures& figures, const std::string& label) {
    for (const auto& r : figures.rows)
        if (r.label == label)
            return &r;
    return nullptr;
}

TEST(MemoryFigures, PressureNameColourAndGaugeValue) {
    struct Case {
        Pressure pressure;
        const char* title;
        Tone tone;
        const char* accessibleValue;
    };
    const Case cases[] = {
        {Pressure::normal, "Pressure normal", Tone::green, "9 GB of 16 GB, pressure Normal"},
        {Pressure::warning, "Pressure elevated", Tone::yellow, "9 GB of 16 GB, pressure Elevated"},
        {Pressure::critical, "Pressure critical", Tone::red, "9 GB of 16 GB, pressure Critical"},
    };
    // Only the pressure changes between cases; the 9 GiB gauge value and the 0 to 16 GiB range are
    // expected to stay the same in every case.
    for (const auto& c : cases) {
        auto figures = MemoryFigures::of(sixteenGiB(c.pressure), english);
        EXPECT_EQ(figures.pressureTitle, c.title);
        EXPECT_EQ(figures.pressureTone, c.tone);
        EXPECT_EQ(figures.gaugeAccessibleName, "Memory used");
        EXPECT_EQ(figures.gaugeAccessibleValue, c.accessibleValue);
        EXPECT_EQ(figures.gaugeValue, 9.0 * GiB);
        EXPECT_EQ(figures.gaugeRange, (charts::Range{0, 16.0 * GiB}));
    }
    // Under the german locale the accessible value is expected to be word for word the english
    // one.
    EXPECT_EQ(MemoryFigures::of(sixteenGiB(Pressure::warning), german).gaugeAccessibleValue,
              "9 GB of 16 GB, pressure Elevated");
}

// A default MemoryState has a total of zero, so the gauge range is expected to fall back to 0 to 1
// and the compression ratio to read as "1.0 to 1".
TEST(MemoryFigures, EmptyReadingBeforeTheFirstSample) {
    auto figures = MemoryFigures::of(MemoryState{}, english);
    EXPECT_EQ(figures.gaugeValue, 0);
    EXPECT_EQ(figures.gaugeRange, (charts::Range{0, 1}));
    EXPECT_EQ(figures.gaugeAccessibleValue, "Zero KB of Zero KB, pressure Normal");
    ASSERT_EQ(figures.rows.size(), 3u);
    EXPECT_EQ(figures.rows[0].value, "Zero KB of Zero KB");
    EXPECT_NE(figures.rows[1].help.find("about 1.0 to 1 right now"), std::string::npos);
}

// With the total lowered to 8 GiB, the 9 GiB in use is neither clamped nor rescaled: the gauge
// value is above the range's high end.
TEST(MemoryFigures, UsedAboveTotalIsShownAsItIs) {
    MemoryState state = sixteenGiB();
    state.memory.total = 8 * GiB;
    auto figures = MemoryFigures::of(state, english);
    EXPECT_EQ(figures.gaugeValue, 9.0 * GiB);
    EXPECT_EQ(figures.gaugeRange.high, 8.0 * GiB);
    EXPECT_EQ(figures.rows[0].value, "9 GB of 8 GB");
}

TEST(MemoryFigures, RowsInOrderWithTheirTexts) {
    auto figures = MemoryFigures::of(sixteenGiB(), english);
    ASSERT_EQ(figures.rows.size(), 3u);
    EXPECT_EQ(figures.rows[0].label, "Used");
    EXPECT_EQ(figures.rows[0].value, "9 GB of 16 GB");
    EXPECT_EQ(figures.rows[0].help, "App memory, memory the kernel holds and compressed memory. Cached files "
                                    "are left out: Linux hands them back as soon as an app needs room.");
    EXPECT_EQ(figures.rows[1].label, "Compressed");
    EXPECT_EQ(figures.rows[1].value, "1 GB");
    EXPECT_EQ(figures.rows[1].help, "Memory Linux compressed to make room in zram or zswap, about 2.3 to 1 "
                                    "right now. A large figure while pressure is normal is healthy.");
    EXPECT_EQ(figures.rows[2].label, "Swap");
    EXPECT_EQ(figures.rows[2].value, "512 MB of 2 GB");
    EXPECT_FALSE(figures.rows[2].note);
    for (const auto& r : figures.rows) {
        EXPECT_EQ(r.valueTone, Tone::primary) << r.label;
        EXPECT_FALSE(r.help.empty()) << r.label;
        // Words of another system.
        for (const char* word : {"macOS", "wired"})
            EXPECT_EQ(r.help.find(word), std::string::npos) << r.label << ": " << word;
    }
    EXPECT_NE(figures.pressureHelp.find("stall information"), std::string::npos);
    EXPECT_NE(figures.pressureHelp.find("available memory"), std::string::npos);

    // Byte figures stay "9 GB of 16 GB" in German, while the ratio takes the german decimal comma,
    // "2,3".
    auto deutsch = MemoryFigures::of(sixteenGiB(), german);
    EXPECT_EQ(deutsch.rows[0].value, "9 GB of 16 GB");
    EXPECT_NE(deutsch.rows[1].help.find("about 2,3 to 1"), std::string::npos);
}

// Without any swap the row says so; with swap, an unused one is a quantity like any other. zram alone is
// compressed memory, not swap. Nothing compressed reads as a word too, not as a zero quantity.
TEST(MemoryFigures, SwapRowOnMachinesWithAndWithoutSwap) {
    struct Case {
        const char* machine;
        std::uint64_t swapTotal;
        std::uint64_t swapUsed;
        std::uint64_t compressed;
        const char* compressedText;
        const char* swapText;
    };
    // Swap at zero with a swap total above zero reads as a quantity ("Zero KB of 2 GB"), and only
    // a swap total of zero gives "No swap". Compressed memory at zero reads "None", yet even 100
    // bytes shows as "100 bytes".
    const Case cases[] = {
        {"no swap at all", 0, 0, 0, "None", "No swap"},
        {"zram only", 0, 0, 1 * GiB, "1 GB", "No swap"},
        {"swap unused", 2 * GiB, 0, 0, "None", "Zero KB of 2 GB"},
        {"swap in use", 2 * GiB, 512 * MiB, 0, "None", "512 MB of 2 GB"},
        {"a few bytes compressed", 2 * GiB, 0, 100, "100 bytes", "Zero KB of 2 GB"},
    };
    for (const auto& c : cases) {
        MemoryState state = sixteenGiB();
        state.memory.swapTotal = c.swapTotal;
        state.memory.swapUsed = c.swapUsed;
        state.memory.compressed = c.compressed;
        auto figures = MemoryFigures::of(state, english);
        EXPECT_EQ(row(figures, "Compressed")->value, c.compressedText) << c.machine;
        EXPECT_EQ(row(figures, "Swap")->value, c.swapText) << c.machine;
    }
}

TEST(MemoryFigures, SwapGrowthShownFrom64MiB) {
    // Threshold for the swap-growth note. One byte below it gives no note; exactly 64 MiB gives
    // "up 64 MB in 15 min". The note is orange only while memoryTight is set, and a fall or a
    // missing growth gives no note.
    constexpr std::int64_t notable = 64 * MiB;
    struct Case {
        std::optional<std::int64_t> growth;
        bool tight;
        std::optional<std::string> note;
        Tone tone;
    };
    const Case cases[] = {
        {std::nullopt, true, std::nullopt, Tone::secondary},
        {-notable * 4, true, std::nullopt, Tone::secondary},
        {notable - 1, true, std::nullopt, Tone::secondary},
        {notable, false, "up 64 MB in 15 min", Tone::secondary},
        {notable, true, "up 64 MB in 15 min", Tone::orange},
        {3 * 512 * MiB, true, "up 1.5 GB in 15 min", Tone::orange},
    };
    for (const auto& c : cases) {
        MemoryState state = sixteenGiB();
        state.swapGrowth = c.growth;
        state.memoryTight = c.tight;
        auto swap = *row(MemoryFigures::of(state, english), "Swap");
        EXPECT_EQ(swap.value, "512 MB of 2 GB");
        // A missing growth is streamed as -1 so the failing case can still be told apart.
        EXPECT_EQ(swap.note, c.note) << (c.growth ? *c.growth : -1);
        if (c.note) {
            EXPECT_EQ(swap.noteTone, c.tone) << *c.growth;
        }
    }
}

TEST(MemoryFigures, ReadBackRowFrom64MiBOrangeFrom512MiB) {
    struct Case {
        std::optional<std::uint64_t> readBack;
        std::optional<std::string> value;
        Tone tone;
    };
    // The read-back row appears from 64 MiB and turns orange from 512 MiB. 512 MiB - 1 already
    // reads "512 MB" but keeps the primary tone, so the tone follows the byte count, not the
    // rounded text.
    const Case cases[] = {
        {std::nullopt, std::nullopt, Tone::primary},   {64 * MiB - 1, std::nullopt, Tone::primary},
        {64 * MiB, "64 MB in 15 min", Tone::primary},  {512 * MiB - 1, "512 MB in 15 min", Tone::primary},
        {512 * MiB, "512 MB in 15 min", Tone::orange},
    };
    for (const auto& c : cases) {
        MemoryState state = sixteenGiB();
        state.readBack = c.readBack;
        auto figures = MemoryFigures::of(state, english);
        const FigureRow* readBack = row(figures, "Read back");
        ASSERT_EQ(readBack != nullptr, c.value.has_value()) << (c.readBack ? *c.readBack : 0);
        // With the read-back row present there are four rows, otherwise three.
        EXPECT_EQ(figures.rows.size(), c.value ? 4u : 3u);
        if (!c.value)
            continue;
        EXPECT_EQ(readBack->value, *c.value);
        EXPECT_EQ(readBack->valueTone, c.tone) << *c.readBack;
        EXPECT_EQ(readBack->help, "Memory Linux read back from swap. Apps stall while this happens.");
    }
}

} // namespace
} // namespace pelmora
