#include "app/ui/history/MomentFigures.h"

#include "app/model/text/Format.h"
#include "app/ui/blocks/CpuFigures.h"
#include "app/ui/blocks/MemoryFigures.h"
#include "core/history/HistoryMath.h"
#include "core/suggestions/Cores.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

constexpr double quarterHour = 900;
constexpr double tenMinutes = 600;

std::string momentSwap(const Moment& moment, const MachineTraits& machine, const Locale& locale) {
    // Swap in use at that moment is told even where the machine has none now.
    return !machine.swap && moment.swapUsed == 0 ? "no swap"
                                                 : Format::bytes(moment.swapUsed, locale) + " in swap";
}

std::string momentBusy(const Moment& moment, const MachineTraits& machine, const Locale& locale) {
    double cores = static_cast<double>(moment.cores);
    std::string text = pelmora::cores(moment.cpu * cores * 100, std::nullopt, locale) + " of " +
                       std::to_string(moment.cores) + " busy";
    if (machine.coreKinds && moment.efficiency)
        text += " (" + Format::number(*moment.efficiency, locale) + " on efficiency cores)";
    return text;
}

} // namespace

MachineTraits MachineTraits::of(const SystemMemory& memory, const CPULoad& cpu) {
    return {CpuFigures::twoKinds(cpu), MemoryFigures::hasSwap(memory), memory.compressed > 0};
}

MomentFigures MomentFigures::of(const Moment& moment, const std::vector<Moment>& all, bool isLatest,
                                const MachineTraits& machine, const Locale& locale, const std::string& zone) {
    MomentFigures figures;
    figures.heading = isLatest ? "Latest, " + Format::date(moment.date, Format::DateForm::time, locale, zone)
                               : Format::date(moment.date, Format::DateForm::weekdayTime, locale, zone);
    figures.sentence = sentenceOf(moment, machine, locale);
    figures.memoryValue = figures.heading + ": " + Format::bytes(moment.used, locale) + " used, " +
                          Format::bytes(moment.compressed, locale) + " compressed, " +
                          momentSwap(moment, machine, locale);
    figures.cpuValue = figures.heading + ": " + momentBusy(moment, machine, locale);
    figures.showsHint = !isLatest;
    for (auto& holder : largestHolders(moment)) {
        std::string value = Format::bytes(holder.memory, locale);
        figures.largest.push_back(HolderRow{std::move(holder), std::move(value)});
    }
    bool hasBase = comparison(all, moment.date).has_value();
    for (auto& grower : growers(all, moment))
        figures.grew.push_back(
            HolderRow{std::move(grower.holder), "+" + Format::bytes(grower.amount, locale)});
    figures.grewEmpty = hasBase ? "Nothing grew by 50 MB or more." : "Not enough history before this moment.";
    return figures;
}

void MomentFigures::withRules(const std::optional<ActivityAround>& around, const Locale& locale,
                              const std::string& zone, const std::vector<RuleRow>& made) {
    rules.clear();
    moreRules.clear();
    if (!around)
        return;
    for (const auto& entry : around->newest) {
        auto done =
            std::find_if(made.begin(), made.end(), [&](const RuleRow& row) { return row.id == entry.id; });
        rules.push_back(done != made.end()
                            ? *done
                            : RuleRow{entry.id, entry.outcome + ": " + entry.subject,
                                      Format::date(entry.date, Format::DateForm::time, locale, zone)});
    }
    auto more = around->count - static_cast<std::int64_t>(rules.size());
    if (more > 0)
        moreRules = "and " + Format::number(static_cast<double>(more), locale) + " more";
}

std::optional<std::size_t> MomentFigures::comparison(const std::vector<Moment>& all, Date at) {
    std::optional<std::size_t> base;
    double bestDistance = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!(all[i].date <= at - tenMinutes))
            continue;
        double distance = std::abs(all[i].date - at + quarterHour);
        if (!base || distance < bestDistance) {
            base = i;
            bestDistance = distance;
        }
    }
    return base;
}

std::vector<Grower> MomentFigures::growers(const std::vector<Moment>& all, const Moment& moment) {
    auto base = comparison(all, moment.date);
    if (!base)
        return {};
    return HistoryMath::grewMost(
        all[*base], moment, [](const Holder& holder) { return holder.memory; }, grewCount);
}

std::vector<Holder> MomentFigures::largestHolders(const Moment& moment) {
    std::vector<Holder> holders = moment.holders;
    std::stable_sort(holders.begin(), holders.end(),
                     [](const Holder& a, const Holder& b) { return a.memory > b.memory; });
    holders.resize(std::min(holders.size(), largestCount));
    return holders;
}

std::string MomentFigures::pressureName(std::int64_t raw) {
    if (raw == 4)
        return "Critical";
    if (raw == 2)
        return "Elevated";
    return "Normal";
}

std::string MomentFigures::sentenceOf(const Moment& moment, const MachineTraits& machine,
                                      const Locale& locale) {
    return Format::bytes(moment.used, locale) + " of " + Format::bytes(moment.total, locale) + " used, " +
           momentSwap(moment, machine, locale) + ", " + momentBusy(moment, machine, locale) + ", pressure " +
           text::lowercased(pressureName(moment.pressure)) + ".";
}

} // namespace pelmora
