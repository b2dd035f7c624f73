// The engine's own cost: one frame of a scene of 1,000 objects, each with a component whose Update does
// nothing.
#include "Allocations.h"

#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

#include <benchmark/benchmark.h>

namespace {

class EmptyUpdate : public bl::Component {
public:
    void Update() override { benchmark::ClobberMemory(); }
};

void BM_EmptyFrame1000(benchmark::State& state) {
    bl::Time::Reset();
    bl::Engine engine;
    engine.RegisterScene("Bench", [](bl::Scene& scene) {
        for (int i = 0; i < 1000; ++i) {
            scene.CreateObject("object").AddComponent<EmptyUpdate>();
        }
    });
    engine.LoadSceneNow("Bench");
    // Warm up: starts run, and every list reaches its size.
    for (int i = 0; i < 10; ++i) {
        engine.Frame(1.0 / 60.0);
    }
    const uint64_t before = bl::bench::AllocationCount();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.Frame(1.0 / 60.0);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bl::bench::AllocationCount() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_EmptyFrame1000)->Unit(benchmark::kMicrosecond);

} // namespace
