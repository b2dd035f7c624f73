/*
 * Checks how tweens and sequences behave when something interferes with them: a stop, a destroyed
 * target, an expired lifetime token, a lost engine, or a callback or setter that starts and stops
 * others during an update. Most tests advance the fixture's engine by hand and then compare the
 * animated values, a count of callbacks and the number of active tweens or sequences. The last
 * group installs the tween engine on the game engine instead, so time reaches the tweens through
 * whole frames and the time scale.
 */
#include "TweenTestSupport.h"
#include "engine/core/Log.h"

namespace bl::test {
namespace {

// One counter serves both halves, so it must still be 0 after the stopped tween and the stopped
// sequence have each been given more than the time they had left.
TEST_F(TweenTest, StopLeavesTheTargetWhereItStandsAndRunsNoCallback) {
    int completions = 0;
    TweenHandle h =
        BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear).OnComplete([&] { ++completions; }).Start();
    tweens->Advance(0.5);
    h.Stop();
    EXPECT_FALSE(h.IsActive());
    tweens->Advance(1.0);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(completions, 0);
    h.Stop(); // twice is harmless

    GameObject& go = Object();
    TweenHandle seq = Sequence::Create()
                          .Chain(Tweens::LocalPositionX(go.transform(), 1.0f, 1.0).SetEase(Ease::Linear))
                          .ChainCallback([&] { ++completions; })
                          .Start();
    tweens->Advance(0.25);
    seq.Stop();
    tweens->Advance(1.0);
    EXPECT_FLOAT_EQ(go.transform().localPosition().x, 0.25f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

TEST_F(TweenTest, EmptyAndStaleHandlesAreHarmless) {
    TweenHandle empty;
    EXPECT_FALSE(empty.IsActive());
    empty.Stop();

    TweenHandle old = BL_VALUE_TWEEN(1.0f, 0.1).Start();
    tweens->Advance(1.0); // ended; its slot is free for the next tween
    TweenHandle next = BL_VALUE_TWEEN(2.0f, 1.0).Start();
    old.Stop();
    EXPECT_FALSE(old.IsActive());
    EXPECT_TRUE(next.IsActive());
    // Both handles may name the same slot, so they have to differ by more than the slot. Otherwise
    // old.Stop() above would have ended the new tween.
    EXPECT_NE(old, next);

    // A handle outlives its engine.
    tweens.reset();
    EXPECT_FALSE(next.IsActive());
    next.Stop();
}

TEST_F(TweenTest, ADestroyedTargetEndsItsTweensQuietly) {
    GameObject& doomed = Object("doomed");
    GameObject& other = Object("other");
    // Completions of steps on the doomed object add 1 and the sequence's callback adds 10, so a
    // final 10 means that the callback ran once and neither completion did.
    int calls = 0;
    TweenHandle alone =
        Tweens::LocalScaleY(doomed.transform(), 2.0f, 1.0).OnComplete([&] { ++calls; }).Start();
    Sequence::Create()
        .Chain(Tweens::LocalPositionX(doomed.transform(), 1.0f, 1.0).OnComplete([&] { ++calls; }))
        .Group(Tweens::LocalPositionX(other.transform(), 1.0f, 1.0).SetEase(Ease::Linear))
        .ChainCallback([&] { calls += 10; })
        .Start();
    tweens->Advance(0.5);
    engine->Destroy(doomed);
    engine->Frame(0.0); // destroys at the end of the frame
    tweens->Advance(1.0);
    EXPECT_FALSE(alone.IsActive());
    // The rest of the sequence plays on; only the destroyed object's parts are dropped.
    EXPECT_EQ(other.transform().localPosition().x, 1.0f);
    EXPECT_EQ(calls, 10);
}

TEST_F(TweenTest, ASequenceEndsQuietlyWithItsLifetimeToken) {
    // The test holds the only shared_ptr to the token, so the reset at 0.5 s expires it before the
    // callback due at 1.0 s, provided that the sequence does not keep it alive.
    auto owner = std::make_shared<int>(0);
    int calls = 0;
    Sequence::Create().ChainDelay(1.0).ChainCallback([&] { ++calls; }).SetLifetime(owner).Start();
    tweens->Advance(0.5);
    owner.reset();
    tweens->Advance(1.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

TEST_F(TweenTest, ASequenceStartedFromACallbackPlaysOnFromThatMoment) {
    float second = 0.0f;
    TweenHandle inner;
    Sequence::Create()
        .ChainDelay(1.0)
        .ChainCallback([&] {
            inner = Sequence::Create()
                        .Chain(Tweens::Float([&] { return second; }, [&](float v) { second = v; }, 1.0f, 1.0)
                                   .SetEase(Ease::Linear))
                        .ChainCallback([&] { log.push_back("inner done"); })
                        .Start();
        })
        .Start();
    // The outer callback is due at 1.0 s, so the inner sequence gets the remaining 0.5 s of this
    // frame. The next 0.5 s brings it exactly to its end, where its own callback is due.
    tweens->Advance(1.5);
    // Started at 1.0 inside a frame that reached 1.5: half a second already played.
    EXPECT_FLOAT_EQ(second, 0.5f);
    EXPECT_TRUE(inner.IsActive());
    tweens->Advance(0.5);
    EXPECT_EQ(second, 1.0f);
    EXPECT_EQ(log, std::vector<std::string>{"inner done"});
}

TEST_F(TweenTest, CallbacksMayStartManyTweensAndStopTheirOwnSequence) {
    std::vector<float> values(2000, 0.0f);
    // Captured by reference, because the handle gets its value only when Start returns, after the
    // callback has been built.
    TweenHandle self;
    int after = 0;
    self = Sequence::Create()
               .ChainCallback([&] {
                   // Enough to grow the pools while the engine walks them.
                   for (float& v : values) {
                       Tweens::Float([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 1.0).Start();
                       Sequence::Create().ChainDelay(0.5).Start();
                   }
                   // The next callback is due at the same moment, 0 s, and still must not run, nor
                   // may the completion. The 2000 tweens started above belong to no sequence, so
                   // they play on and reach 1 within this same 1 s frame.
                   self.Stop();
               })
               .ChainCallback([&] { ++after; })
               .OnComplete([&] { ++after; })
               .Start();
    tweens->Advance(1.0);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(self.IsActive());
    EXPECT_EQ(values.front(), 1.0f);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

TEST_F(TweenTest, ASetterMayStartTweensWhileTheEngineWalksItsList) {
    struct State {
        std::vector<float> values = std::vector<float>(3000, 0.0f);
        int calls = 0;
        float seen = 0.0f;
    } state;
    // A setter small enough to be kept by value; on its second call (from the per-frame path) it starts
    // enough tweens to move the engine's list, then reads its own capture again.
    Tweens::Float([] { return 0.0f; },
                  [s = &state](float v) {
                      if (++s->calls == 2) {
                          for (float& x : s->values) {
                              Tweens::Float([&x] { return x; }, [&x](float y) { x = y; }, 1.0f, 1.0).Start();
                          }
                      }
                      // s is read from the setter's own capture after 3000 tweens have been
                      // started. If the running setter had moved or been freed along with the
                      // list, this read would go wrong.
                      s->seen = v;
                  },
                  1.0f, 1.0)
        .SetEase(Ease::Linear)
        .Start();
    tweens->Advance(0.25);
    tweens->Advance(0.25);
    EXPECT_EQ(state.calls, 2);
    EXPECT_FLOAT_EQ(state.seen, 0.5f);
    tweens->Advance(2.0);
    EXPECT_EQ(state.seen, 1.0f);
    EXPECT_EQ(state.values.back(), 1.0f);
    EXPECT_EQ(tweens->ActiveTweenCount(), 0);
}

// Ten cycles of 0.1 s fit into the 1 s frame, so a count of 1 shows that the stop takes effect at
// once, in the middle of the update.
TEST_F(TweenTest, AStepMayStopItsOwnTweenFromItsCompletion) {
    TweenHandle h;
    int completions = 0;
    h = BL_VALUE_TWEEN(1.0f, 0.1)
            .SetCycles(-1)
            .OnComplete([&] {
                ++completions;
                h.Stop();
            })
            .Start();
    tweens->Advance(1.0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, EveryTweenWritesItsOwnTargetWhileOthersStopAndTheirSlotsAreReused) {
    // A setter that captures one pointer is kept by value, a larger one in the engine's setter pool;
    // tweens stop, their slots (and list positions) are taken by new ones, and more stop after that.
    constexpr int kCount = 600; // more than one pool chunk
    std::vector<float> values(kCount, 0.0f);
    std::vector<float> copies(kCount, 0.0f);
    std::vector<TweenHandle> handles(kCount);
    auto start = [&](int i, float end) {
        // Setters keep these raw pointers, so the vectors are sized up front and must not grow
        // while tweens run.
        float* v = &values[static_cast<size_t>(i)];
        float* c = &copies[static_cast<size_t>(i)];
        // Even indices use a setter with one captured pointer, odd ones a setter with two, so both
        // ways of storing a setter are mixed all through the list.
        TweenBuilder step = i % 2 == 0 ? Tweens::Float([v] { return *v; }, [v](float x) { *v = x; }, end, 1.0)
                                       : Tweens::Float([v] { return *v; },
                                                       [v, c](float x) {
                                                           *v = x;
                                                           *c = x;
                                                       },
                                                       end, 1.0);
        handles[static_cast<size_t>(i)] = step.SetEase(Ease::Linear).Start();
    };
    for (int i = 0; i < kCount; ++i) {
        start(i, static_cast<float>(i));
    }
    tweens->Advance(0.5);
    for (int i = 0; i < kCount; i += 3) {
        handles[static_cast<size_t>(i)].Stop();
    }
    tweens->Advance(0.0);
    for (int i = 0; i < kCount; i += 3) {
        // Without this the new tween would start from the i x 0.5 where the stopped one left off.
        values[static_cast<size_t>(i)] = 0.0f;
        start(i, -static_cast<float>(i));
    }
    tweens->Advance(0.25);
    for (int i = 1; i < kCount; i += 5) {
        handles[static_cast<size_t>(i)].Stop();
    }
    tweens->Advance(0.125);
    for (int i = 0; i < kCount; ++i) {
        const float f = static_cast<float>(i);
        // Restarted ones went to -i from 0 at 0.5 s; the second stops came at 0.75 s.
        const bool restarted = i % 3 == 0;
        const double end = i % 5 == 1 ? 0.75 : 0.875;
        // Tween 7 ran all the time: 7 x 0.875 = 6.125. Tween 11 stopped at 0.75 s: 11 x 0.75 =
        // 8.25. Tween 3 was restarted: -3 x 0.375 = -1.125. Tween 6 was restarted and then
        // stopped: -6 x 0.25 = -1.5.
        const float expected = restarted ? -f * static_cast<float>(end - 0.5) : f * static_cast<float>(end);
        ASSERT_FLOAT_EQ(values[static_cast<size_t>(i)], expected) << "tween " << i;
        if (i % 2 == 1) {
            ASSERT_EQ(copies[static_cast<size_t>(i)], values[static_cast<size_t>(i)]) << "tween " << i;
        }
    }
    // The second round stopped one in five, 120 of 600. The first round does not lower the count,
    // since each tween it stopped was replaced.
    EXPECT_EQ(tweens->ActiveTweenCount(), kCount - kCount / 5);
}

TEST_F(TweenTest, UnstartedBuildersAreDiscardedAndNothingWorksWithoutAnEngine) {
    {
        // Goes out of scope without Start, so neither the sequence nor the step chained to it may
        // ever play.
        Sequence unused = Sequence::Create();
        unused.Chain(BL_VALUE_TWEEN(1.0f, 1.0));
    }
    tweens->Advance(1.0);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);

    tweens.reset();
    LogCapture logs;
    EXPECT_FALSE(BL_VALUE_TWEEN(1.0f, 1.0).Start().IsActive());
    EXPECT_FALSE(Sequence::Create().ChainDelay(1.0).Start().IsActive());
    // One line for the tween and one for the sequence.
    EXPECT_EQ(logs.Count("without a tween engine"), 2);
}

TEST_F(TweenTest, UpdateFromInsideACallbackIsRefused) {
    LogCapture logs;
    // The inner call asks for a full second during the update that runs the callback. It has to
    // return with a log line and not walk the list a second time.
    Sequence::Create().ChainCallback([this] { tweens->Advance(1.0); }).Start();
    tweens->Advance(0.1);
    EXPECT_EQ(logs.Count("from inside a tween callback"), 1);
}

// An installed engine on the frame clock.
class FrameTweenTest : public TweenTest {
protected:
    // The fixture's own engine goes first, then another is installed on the game engine. tweens
    // stays empty from here on, so these tests move time with engine->Frame and must not use
    // tweens.
    FrameTweenTest() {
        tweens.reset();
        InstallTweens(*engine);
    }
};

// Starts a single tween from its first Update; the flag keeps later frames from adding more. value
// has to be set before that first frame, as the tween reads and writes through it.
class StartsATween : public Component {
public:
    float* value = nullptr;
    bool started = false;
    void Update() override {
        if (!started) {
            started = true;
            Tweens::Float([this] { return *value; }, [this](float v) { *value = v; }, 1.0f, 1.0)
                .SetEase(Ease::Linear)
                .Start();
        }
    }
};

// Four frames of 0.25 s, the middle two at scale 0: the scaled tween sees 0.25 + 0.25 = 0.5 s,
// while the real one sees the full second and ends.
TEST_F(FrameTweenTest, TimeScaleZeroFreezesScaledTweensButNotRealOnes) {
    float real = 0.0f;
    BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear).Start();
    Tweens::Float([&] { return real; }, [&](float v) { real = v; }, 1.0f, 1.0)
        .SetEase(Ease::Linear)
        .SetTime(TweenTime::Real)
        .Start();
    engine->Frame(0.25);
    Time::SetTimeScale(0.0f);
    engine->Frame(0.25);
    engine->Frame(0.25);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FLOAT_EQ(real, 0.75f);
    Time::SetTimeScale(1.0f);
    engine->Frame(0.25);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(real, 1.0f);
}

TEST_F(FrameTweenTest, ATweenStartedInAComponentUpdateStartsAtThatFramesTime) {
    GameObject& go = Object();
    go.AddComponent<StartsATween>().value = &value;
    engine->Frame(0.25); // started in this frame's update: no time of it has passed for the tween
    EXPECT_EQ(value, 0.0f);
    engine->Frame(0.25);
    EXPECT_FLOAT_EQ(value, 0.25f);
}

} // namespace
} // namespace bl::test
