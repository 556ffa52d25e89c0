/*
 * Turns one memory reading, plus the windowed swap figures, into the texts, tones and gauge values
 * the memory block shows. MemoryFigures::of works out the pressure name once through nameOf and
 * uses it twice: in lower case for the title and unchanged for the gauge's accessible value.
 * toneOf maps the same pressure to a tone. The Used, Compressed and Swap rows are always built,
 * and a Read back row is added only when that window figure is notable, so callers get three or
 * four rows. Each row carries a widest list, so its value column can be sized for the longest text
 * it could ever show.
 */
#include "app/ui/blocks/MemoryFigures.h"

#include "app/model/text/Format.h"
#include "app/ui/common/WidestFigures.h"
#include "core/history/HistoryMath.h"

#include <algorithm>
#include <cctype>

namespace pelmora {

namespace {

// Each byte goes through unsigned char because passing a negative char to std::tolower is
// undefined; "Elevated" becomes "elevated", so the title reads "Pressure elevated".
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Formats both amounts with the same locale, giving "<part> of <whole>". Used, Swap and the
// gauge's accessible value all use this form, so they read alike.
std::string ofTotal(std::uint64_t part, std::uint64_t whole, const Locale& locale) {
    return Format::bytes(part, locale) + " of " + Format::bytes(whole, locale);
}

} // namespace

std::string MemoryFigures::nameOf(Pressure pressure) {
    switch (pressure) {
    case Pressure::normal:
        return "Normal";
    case Pressure::warning:
        return "Elevated";
    case Pressure::critical:
        return "Critical";
    }
    // Reached only for a Pressure value outside the three cases; without it, the function would
    // fall off its end with no value to return.
    return "Normal";
}

Tone MemoryFigures::toneOf(Pressure pressure) {
    switch (pressure) {
    case Pressure::normal:
        return Tone::green;
    case Pressure::warning:
        return Tone::yellow;
    case Pressure::critical:
        return Tone::red;
    }
    // Reached only for a Pressure outside the three cases, matching nameOf's fallback so the name
    // and the tone agree.
    return Tone::green;
}

MemoryFigures MemoryFigures::of(const MemoryState& state, const Locale& locale) {
    const SystemMemory& memory = state.memory;
    std::uint64_t used = memory.used();
    std::string name = nameOf(memory.pressure);

    MemoryFigures figures;
    figures.pressureTitle = "Pressure " + lowered(name);
    figures.pressureTone = toneOf(memory.pressure);
    figures.pressureHelp = "Pelmora reads pressure from the kernel's stall information and from available "
                           "memory. Elevated or critical means apps are waiting for memory.";
    figures.gaugeValue = static_cast<double>(used);
    // The top of the range is raised to at least 1 so it never collapses to [0, 0]. With a total
    // of 0 the range is [0, 1], and used memory is still passed as it is.
    figures.gaugeRange = {0, static_cast<double>(std::max<std::uint64_t>(memory.total, 1))};
    figures.gaugeAccessibleName = "Memory used";
    // Keeps the name's capital, unlike the title, giving "<used> of <total>, pressure Elevated".
    figures.gaugeAccessibleValue = ofTotal(used, memory.total, locale) + ", pressure " + name;

    FigureRow usedRow;
    usedRow.label = "Used";
    usedRow.value = ofTotal(used, memory.total, locale);
    // The widest candidates cover every "of total" text, so the column keeps one width as used
    // memory rises and falls.
    usedRow.widest = WidestFigures::bytesOfTotal(locale);
    usedRow.help = "App memory, memory the kernel holds and compressed memory. Cached files are left out: "
                   "Linux hands them back as soon as an app needs room.";
    figures.rows.push_back(std::move(usedRow));

    FigureRow compressed;
    compressed.label = "Compressed";
    // Nothing compressed, or no zram or zswap at all: a word, as for swap, rather than a zero quantity.
    compressed.value = memory.compressed > 0 ? Format::bytes(memory.compressed, locale) : "None";
    compressed.widest = WidestFigures::bytes(locale);
    // The value may be this word rather than a quantity, so the word must also be a candidate for
    // the widest text.
    compressed.widest.push_back("None");
    compressed.help = "Memory Linux compressed to make room in zram or zswap, about " +
                      Format::decimal(memory.compressionRatio, locale) +
                      " to 1 right now. A large figure while pressure is normal is healthy.";
    figures.rows.push_back(std::move(compressed));

    FigureRow swap;
    swap.label = "Swap";
    // A quantity out of nothing says less than that there is none.
    swap.value = hasSwap(memory) ? ofTotal(memory.swapUsed, memory.swapTotal, locale) : "No swap";
    swap.widest = WidestFigures::bytesOfTotal(locale);
    swap.widest.push_back("No swap");
    // Notable is cast to signed before the comparison. Compared with the unsigned constant
    // directly, a negative growth (swap shrinking) would be converted to a huge unsigned number
    // and pass. As written, a negative or small growth gets no note.
    if (state.swapGrowth && *state.swapGrowth >= static_cast<std::int64_t>(notable)) {
        swap.note =
            "up " + Format::bytes(static_cast<std::uint64_t>(*state.swapGrowth), locale) + " in 15 min";
        // The same growth is drawn in orange only when the history marks memory as tight;
        // otherwise it stays secondary.
        swap.noteTone = state.memoryTight ? Tone::orange : Tone::secondary;
    }
    swap.help = "Memory Linux wrote out to swap. Swap that sits still costs nothing; apps wait only while "
                "Linux reads it back.";
    figures.rows.push_back(std::move(swap));

    // The row is left out when the window has no figure yet, or when the figure is below notable.
    if (state.readBack && *state.readBack >= notable) {
        FigureRow readBack;
        readBack.label = "Read back";
        readBack.value = Format::bytes(*state.readBack, locale) + " in 15 min";
        // Each candidate gets the same suffix as the value, so the widest text is measured with "
        // in 15 min" included.
        for (const auto& amount : WidestFigures::bytes(locale))
            readBack.widest.push_back(amount + " in 15 min");
        // Read-back at or above HistoryMath::tightGrowth is drawn in orange; anything smaller
        // stays in the primary colour.
        readBack.valueTone = *state.readBack >= static_cast<std::uint64_t>(HistoryMath::tightGrowth)
                                 ? Tone::orange
                                 : Tone::primary;
        readBack.help = "Memory Linux read back from swap. Apps stall while this happens.";
        figures.rows.push_back(std::move(readBack));
    }
    return figures;
}

} // namespace pelmora
