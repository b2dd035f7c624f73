// The tween engine's per-frame cost against tweeny on the same workload, and the cost of starting
// sequences. `ns_per_tween` is the time of one update divided by the number of tweens; `allocs` counts
// heap allocations per iteration (0 in steady state is the target).
#include "Allocations.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <tweeny/tweeny.h>
#include <vector>

namespace {

// Long enough that no tween ends while the benchmark runs.
constexpr double kSeconds = 1.0e6;
constexpr double kFrame = 1.0 / 60.0;

benchmark::Counter NanosecondsPer(double count) {
    return benchmark::Counter(count * 1e-9,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The 30 eases other than linear, taken in turn.
bl::Ease MixedEase(size_t i) {
    constexpr size_t kCurves = static_cast<size_t>(bl::Ease::InOutBounce);
    return static_cast<bl::Ease>(1 + i % kCurves);
}

// Measures one update of the N float tweens made by `start(i, value)` (which starts tween i on `value`).
template <typename StartTween>
void UpdateTweens(benchmark::State& state, StartTween start) {
    const auto n = static_cast<size_t>(state.range(0));
    bl::TweenEngine tweens;
    std::vector<float> values(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        start(i, &values[i]);
    }
    tweens.Advance(kFrame); // first update: start values captured
    const uint64_t before = bl::bench::AllocationCount();
    for (auto _ : state) {
        tweens.Advance(kFrame);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_tween"] = NanosecondsPer(static_cast<double>(n));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bl::bench::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}

// One update of N float tweens through Tweens::Float, the setter made by `setter` for each value.
template <typename MakeSetter>
void UpdateFloatTweens(benchmark::State& state, MakeSetter setter) {
    UpdateTweens(state, [&](size_t, float* p) {
        bl::Tweens::Float([p] { return *p; }, setter(p), 1.0f, kSeconds).Start();
    });
}

void BM_TweenUpdate(benchmark::State& state) {
    UpdateFloatTweens(state, [](float* p) { return [p](float x) { *p = x; }; });
}
BENCHMARK(BM_TweenUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same through setters held in std::function (as any setter too big to keep inline is).
void BM_TweenUpdateFunctionSetter(benchmark::State& state) {
    UpdateFloatTweens(state, [](float* p) { return std::function<void(float)>([p](float x) { *p = x; }); });
}
BENCHMARK(BM_TweenUpdateFunctionSetter)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Long tweens over the 30 curved eases, against BM_TweenyUpdateMixedEases.
void BM_TweenUpdateMixedEases(benchmark::State& state) {
    UpdateTweens(state, [](size_t i, float* p) {
        bl::Tweens::Float([p] { return *p; }, [p](float x) { *p = x; }, 1.0f, kSeconds)
            .SetEase(MixedEase(i))
            .Start();
    });
}
BENCHMARK(BM_TweenUpdateMixedEases)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Endless yoyo cycles of 0.05 to 0.17 seconds (3 to 10 frames), so that every frame ends many cycles.
void BM_TweenUpdateShortCycles(benchmark::State& state) {
    UpdateTweens(state, [](size_t i, float* p) {
        const double seconds = 0.05 + 0.12 * static_cast<double>(i % 97) / 96.0;
        bl::Tweens::Float([p] { return *p; }, [p](float x) { *p = x; }, 1.0f, seconds)
            .SetEase(MixedEase(i))
            .SetCycles(-1, bl::CycleMode::Yoyo)
            .Start();
    });
}
BENCHMARK(BM_TweenUpdateShortCycles)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TweenyUpdate(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<float> values(n, 0.0f);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Milliseconds as tweeny's ticks; the same out-quadratic ease.
        tweens.push_back(tweeny::from(0.0f)
                             .to(1.0f)
                             .during(static_cast<uint32_t>(kSeconds * 10.0))
                             .via(tweeny::easing::quadraticOut));
    }
    const uint64_t before = bl::bench::AllocationCount();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            values[i] = tweens[i].step(static_cast<int32_t>(16));
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_tween"] = NanosecondsPer(static_cast<double>(n));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bl::bench::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TweenyUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// tweeny's tween with the curve of bl::Ease `ease` (one of the 30 curved ones).
tweeny::tween<float> TweenyWithEase(bl::Ease ease, uint32_t milliseconds) {
    using E = tweeny::easing;
    using bl::Ease;
    auto t = tweeny::from(0.0f).to(1.0f).during(milliseconds);
    // clang-format off
    switch (ease) {
    case Ease::Linear: return t.via(E::linear);
    case Ease::InSine: return t.via(E::sinusoidalIn);
    case Ease::OutSine: return t.via(E::sinusoidalOut);
    case Ease::InOutSine: return t.via(E::sinusoidalInOut);
    case Ease::InQuad: return t.via(E::quadraticIn);
    case Ease::OutQuad: return t.via(E::quadraticOut);
    case Ease::InOutQuad: return t.via(E::quadraticInOut);
    case Ease::InCubic: return t.via(E::cubicIn);
    case Ease::OutCubic: return t.via(E::cubicOut);
    case Ease::InOutCubic: return t.via(E::cubicInOut);
    case Ease::InQuart: return t.via(E::quarticIn);
    case Ease::OutQuart: return t.via(E::quarticOut);
    case Ease::InOutQuart: return t.via(E::quarticInOut);
    case Ease::InQuint: return t.via(E::quinticIn);
    case Ease::OutQuint: return t.via(E::quinticOut);
    case Ease::InOutQuint: return t.via(E::quinticInOut);
    case Ease::InExpo: return t.via(E::exponentialIn);
    case Ease::OutExpo: return t.via(E::exponentialOut);
    case Ease::InOutExpo: return t.via(E::exponentialInOut);
    case Ease::InCirc: return t.via(E::circularIn);
    case Ease::OutCirc: return t.via(E::circularOut);
    case Ease::InOutCirc: return t.via(E::circularInOut);
    case Ease::InElastic: return t.via(E::elasticIn);
    case Ease::OutElastic: return t.via(E::elasticOut);
    case Ease::InOutElastic: return t.via(E::elasticInOut);
    case Ease::InBack: return t.via(E::backIn);
    case Ease::OutBack: return t.via(E::backOut);
    case Ease::InOutBack: return t.via(E::backInOut);
    case Ease::InBounce: return t.via(E::bounceIn);
    case Ease::OutBounce: return t.via(E::bounceOut);
    case Ease::InOutBounce: return t.via(E::bounceInOut);
    }
    // clang-format on
    return t.via(E::linear);
}

// tweeny over the same 30 eases (long tweens; tweeny has no endless cycles to compare with).
void BM_TweenyUpdateMixedEases(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    std::vector<float> values(n, 0.0f);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        tweens.push_back(TweenyWithEase(MixedEase(i), static_cast<uint32_t>(kSeconds * 10.0)));
    }
    const uint64_t before = bl::bench::AllocationCount();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            values[i] = tweens[i].step(static_cast<int32_t>(16));
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_tween"] = NanosecondsPer(static_cast<double>(n));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bl::bench::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TweenyUpdateMixedEases)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Creates and starts 10,000 four-step sequences on transforms, the shape of the game's animations.
void BM_SequenceStart(benchmark::State& state) {
    constexpr int kSequences = 10000;
    bl::Time::Reset();
    bl::Engine engine;
    engine.RegisterScene("bench", [](bl::Scene&) {});
    engine.LoadSceneNow("bench");
    bl::GameObject& head = engine.activeScene()->CreateObject("head");
    bl::GameObject& arm = engine.activeScene()->CreateObject("arm");
    bl::Transform& h = head.transform();
    bl::Transform& a = arm.transform();
    bl::TweenEngine tweens;
    auto build = [&] {
        for (int i = 0; i < kSequences; ++i) {
            bl::Sequence::Create()
                .Chain(bl::Tweens::LocalPosition(h, {1.5f, -0.4f, 0.0f}, 0.13))
                .Group(bl::Tweens::LocalRotation(a, {0.0f, 0.0f, 310.0f}, 0.13))
                .Chain(bl::Tweens::LocalPosition(h, {1.8f, -0.2f, 0.0f}, 0.13))
                .Group(bl::Tweens::LocalRotation(a, {0.0f, 0.0f, 270.0f}, 0.13))
                .Start();
        }
    };
    // Warm the pools once, as a running game has.
    build();
    tweens.StopAll();
    tweens.Advance(kFrame);
    const uint64_t before = bl::bench::AllocationCount();
    for (auto _ : state) {
        build();
        state.PauseTiming();
        tweens.StopAll();
        tweens.Advance(kFrame);
        state.ResumeTiming();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(bl::bench::AllocationCount() - before),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["ns_per_sequence"] = NanosecondsPer(kSequences);
}
BENCHMARK(BM_SequenceStart)->Unit(benchmark::kMillisecond);

} // namespace
