#pragma once

#include "app/model/text/UserLocale.h"
#include "app/ui/charts/Scale.h"
#include "app/ui/common/Tone.h"
#include "core/system/SystemMemory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmora {

// What the memory block reads of the model.
struct MemoryState {
    SystemMemory memory;
    std::optional<std::int64_t> swapGrowth;
    std::optional<std::uint64_t> readBack;
    bool memoryTight = false;
};

// One label and value of a summary block's figures. The label may have a coloured square before it
// (a chart's legend); the value may have a note after it in a tone of its own.
struct FigureRow {
    std::string label;
    std::optional<Tone> square;
    std::string value;
    // The texts among which lies the widest the value can read, which it is never narrower than; empty
    // for a value that may be shortened.
    std::vector<std::string> widest{};
    Tone valueTone = Tone::primary;
    std::optional<std::string> note;
    Tone noteTone = Tone::secondary;
    // On the whole row.
    std::string help;
    // On the value alone.
    std::string valueHelp;
};

// Everything the memory block shows, worked out from one reading.
struct MemoryFigures {
    // Window figures (swap growth, read-back) are worth showing from 64 MiB on.
    static constexpr std::uint64_t notable = std::uint64_t{1} << 26;

    std::string pressureTitle;
    Tone pressureTone = Tone::green;
    std::string pressureHelp;
    // The gauge's value is used memory as it is, even above its range.
    double gaugeValue = 0;
    charts::Range gaugeRange;
    std::string gaugeAccessibleName;
    std::string gaugeAccessibleValue;
    // Used, Compressed, Swap, and Read back when that is notable.
    std::vector<FigureRow> rows;

    static MemoryFigures of(const MemoryState& state, const Locale& locale = userLocale());

    // Whether the machine has any swap; zram counts as compressed memory, not as swap.
    static bool hasSwap(const SystemMemory& memory) { return memory.swapTotal > 0; }
    // "Normal", "Elevated", "Critical".
    static std::string nameOf(Pressure pressure);
    static Tone toneOf(Pressure pressure);
};

} // namespace pelmora
