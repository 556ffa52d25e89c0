#include "core/store/Json.h"

#include <benchmark/benchmark.h>

namespace {

void encodeCompact(benchmark::State& state) {
    pelmora::json::Value value = {{"path", "/home/me/project"}, {"memory", 123456789}, {"date", 723456789.5}};
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmora::json::compact(value));
}
BENCHMARK(encodeCompact);

} // namespace
