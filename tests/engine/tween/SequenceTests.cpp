/*
 * Plays sequences on an engine that the tests advance by hand and checks the animated values and
 * callbacks at chosen moments. Steps read and write plain floats, a label or a transform, while
 * callbacks add lines to the fixture's shared log, so their order and the values they saw can be
 * compared as text. SequenceTest keeps a clock and feeds the engine small frames up to a given
 * time; tests about long or empty frames advance the engine directly. Most expected numbers follow
 * from adding up the lengths of the chained elements.
 */
#include "TweenTestSupport.h"

#include <cmath>

namespace bl::test {
namespace {

// A text of the countdown: its string, colour and visibility.
struct Label {
    std::string text;
    glm::vec4 colour{1.0f};
    bool active = true;
};

// The clock moves only in AdvanceTo. A direct tweens->Advance with scaled time in it leaves the
// clock behind, so a test that mixes the two would sample the wrong moment.
class SequenceTest : public TweenTest {
protected:
    /// Advances in 60 Hz frames (the last one shorter) until the clock reads `t`.
    void AdvanceTo(double t) {
        // For a t ahead of the clock this leaves a last step above zero and no longer than a
        // frame: going from 0 to 0.21 takes 12 full frames and one of 0.01 s. A t before the clock
        // would give a negative step.
        while (clock + 1.0 / 60.0 < t) {
            tweens->Advance(1.0 / 60.0);
            clock += 1.0 / 60.0;
        }
        tweens->Advance(t - clock);
        clock = t;
    }

    // No start colour is passed: the step takes whatever label.colour holds when it starts, which
    // is how a fade-out picks up the white that a callback has set.
    TweenBuilder Colour(glm::vec4 end, double seconds) {
        return Tweens::Vec4([this] { return label.colour; }, [this](glm::vec4 c) { label.colour = c; }, end,
                            seconds);
    }

    // The level countdown: title, 3, 2, 1, a toast, then play.
    void StartCountdown() {
        const glm::vec4 white(1.0f);
        const glm::vec4 clear(1.0f, 1.0f, 1.0f, 0.0f);
        label.colour = clear;
        label.text = "LEVEL 1";
        // The returned callback holds copies, since it runs long after StartCountdown has
        // returned. The text pointer stays valid because it is given string literals.
        auto count = [this, white](const char* text) {
            return [this, white, text] {
                label.text = text;
                label.colour = white;
                log.push_back("countdownClip");
            };
        };
        // 1.0 + 1.0 + 0.99 + 0.01 puts "3" at 3.0 s, and each 0.75 + 0.24 + 0.01 puts the next
        // callback a second later: "2" at 4.0, "1" at 5.0, the toast at 6.0. Play begins at 7.0
        // and the sequence ends at 7.25.
        Sequence::Create()
            .Chain(Colour(white, 1.0))
            .ChainDelay(1.0)
            .Chain(Colour(clear, 0.99))
            .ChainDelay(0.01)
            .ChainCallback(count("3"))
            .ChainDelay(0.75)
            .Chain(Colour(clear, 0.24))
            .ChainDelay(0.01)
            .ChainCallback(count("2"))
            .ChainDelay(0.75)
            .Chain(Colour(clear, 0.24))
            .ChainDelay(0.01)
            .ChainCallback(count("1"))
            .ChainDelay(0.75)
            .Chain(Colour(clear, 0.24))
            .ChainDelay(0.01)
            .ChainCallback([this, clear] {
                label.colour = clear;
                label.text = "CHEERS!";
                log.push_back("startClip");
            })
            .Chain(Colour(white, 0.1))
            .ChainDelay(0.9)
            .ChainCallback([this] {
                // The label goes inactive before its last fade, and the sequence still animates
                // its colour, so the sample at 7.3 finds alpha 0.
                label.active = false;
                playing = true;
            })
            .Chain(Colour(clear, 0.24))
            .ChainDelay(0.01)
            .Start();
    }

    Label label;
    bool playing = false;
    double clock = 0.0;
};

TEST_F(SequenceTest, CountdownIsExactAroundEachOfItsBoundaries) {
    StartCountdown();
    struct Sample {
        double at;
        const char* text;
        float alpha; // < 0: strictly between 0 and 1
        size_t clips;
        bool playing;
    };
    // The samples from 2.996 to 7.004 lie 4 ms before or after a whole second, so a callback one
    // 60 Hz frame late would show. At 0.5 s the first fade is halfway and the default ease gives 1
    // - 0.5^2 = 0.75.
    const Sample samples[] = {
        {0.5, "LEVEL 1", 0.75f, 0, false},   {2.996, "LEVEL 1", 0.0f, 0, false},
        {3.004, "3", 1.0f, 1, false},        {3.996, "3", 0.0f, 1, false},
        {4.004, "2", 1.0f, 2, false},        {4.996, "2", 0.0f, 2, false},
        {5.004, "1", 1.0f, 3, false},        {5.996, "1", 0.0f, 3, false},
        {6.004, "CHEERS!", -1.0f, 4, false}, {6.996, "CHEERS!", 1.0f, 4, false},
        {7.004, "CHEERS!", -1.0f, 4, true},  {7.3, "CHEERS!", 0.0f, 4, true},
    };
    for (const Sample& s : samples) {
        AdvanceTo(s.at);
        SCOPED_TRACE(s.at);
        EXPECT_EQ(label.text, s.text);
        if (s.alpha < 0.0f) {
            EXPECT_GT(label.colour.a, 0.0f);
            EXPECT_LT(label.colour.a, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(label.colour.a, s.alpha);
        }
        EXPECT_EQ(log.size(), s.clips);
        EXPECT_EQ(playing, s.playing);
        EXPECT_EQ(label.active, !s.playing);
    }
    EXPECT_EQ(log.back(), "startClip");
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

TEST_F(SequenceTest, GroupedStepStartsWithTheElementJustBeforeIt) {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    auto step = [](float& v, float end, double s) {
        return Tweens::Float([&v] { return v; }, [&v](float x) { v = x; }, end, s).SetEase(Ease::Linear);
    };
    Sequence seq = Sequence::Create();
    seq.Group(step(a, 1.0f, 1.0)) // grouped at the very start: at 0
        .ChainDelay(1.0)
        .Group(step(b, 1.0f, 0.5))  // with the delay: from 1.0, not after it
        .Group(step(c, 1.0f, 2.0)); // with the element before, which started at 1.0
    // Here a runs from 0 to 1, the delay from 1 to 2, b from 1 to 1.5 and c from 1 to 3, so the
    // element that ends last sets the duration, not the last chained one.
    EXPECT_DOUBLE_EQ(seq.durationSeconds(), 3.0);
    seq.Start();
    AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_EQ(b, 0.0f);
    AdvanceTo(1.25);
    EXPECT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_FLOAT_EQ(c, 0.125f);
    AdvanceTo(3.0);
    EXPECT_EQ(c, 1.0f);
}

// A cycle takes 2 s, so the third ends at 6 s. Both steps capture a start of 1 in the first cycle
// and keep it for the others.
TEST_F(SequenceTest, RestartCyclesReplayEveryStepFromItsFirstStart) {
    GameObject& go = Object();
    Transform& t = go.transform();
    t.SetLocalPosition({1, 1, 0});
    int cycles = 0;
    Sequence::Create()
        .Chain(Tweens::LocalPositionX(t, 2.0f, 1.0).SetEase(Ease::Linear))
        .Chain(Tweens::LocalPositionY(t, 3.0f, 1.0).SetEase(Ease::Linear))
        .SetCycles(3)
        .OnComplete([&] { ++cycles; })
        .Start();
    AdvanceTo(2.0);
    EXPECT_EQ(t.localPosition(), glm::vec3(2, 3, 0));
    EXPECT_EQ(cycles, 1);
    t.SetLocalPosition({7, 7, 7}); // moved between cycles: the replay starts from the captured values
    AdvanceTo(2.5);
    EXPECT_FLOAT_EQ(t.localPosition().x, 1.5f);
    EXPECT_FLOAT_EQ(t.localPosition().y, 1.0f); // the later step is rewound as well
    EXPECT_EQ(t.localPosition().z, 7.0f);       // nothing animates z
    AdvanceTo(6.5);
    EXPECT_EQ(t.localPosition(), glm::vec3(2, 3, 7));
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

// The second cycle runs from 2 s to 4 s and shows the timeline at 4 - t: 2.5 s is timeline 1.5,
// halfway from 1 to 3. The middle callback runs in both directions, and each cycle's completion
// sees the end just reached, 3 and then 0.
TEST_F(SequenceTest, YoyoPlaysTheTimelineBackwardsWithItsCallbacks) {
    Sequence::Create()
        .Chain(BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear))
        .ChainCallback([this] { log.push_back("mid " + std::to_string(value)); })
        .Chain(BL_VALUE_TWEEN(3.0f, 1.0).SetEase(Ease::Linear))
        .SetCycles(2, CycleMode::Yoyo)
        .OnComplete([this] { log.push_back("cycle " + std::to_string(value)); })
        .Start();
    AdvanceTo(2.5); // half a second back into the second step
    EXPECT_FLOAT_EQ(value, 2.0f);
    AdvanceTo(3.5);
    EXPECT_FLOAT_EQ(value, 0.5f);
    AdvanceTo(5.0);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(log,
              (std::vector<std::string>{"mid 1.000000", "cycle 3.000000", "mid 1.000000", "cycle 0.000000"}));
}

TEST_F(SequenceTest, CompletionsRunForEveryCycleAFrameCrosses) {
    // Like the button loops: an endless sequence whose first step re-anchors on completion.
    Sequence::Create()
        .Chain(BL_VALUE_TWEEN(1.0f, 0.1).SetEase(Ease::Linear).OnComplete([this] {
            log.push_back("step " + std::to_string(value));
        }))
        .Chain(BL_VALUE_TWEEN(0.0f, 0.1).SetEase(Ease::Linear))
        .SetCycles(-1)
        .OnComplete([this] { log.push_back("cycle " + std::to_string(value)); })
        .Start();
    tweens->Advance(0.5); // two and a half cycles in one frame
    // The third cycle only gets to the end of its first step, at 0.5 s, so it adds a step line but
    // no cycle line. Each number is the value at that moment, not the one at the end of the frame.
    const std::vector<std::string> expected = {"step 1.000000", "cycle 0.000000", "step 1.000000",
                                               "cycle 0.000000", "step 1.000000"};
    EXPECT_EQ(log, expected);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST_F(SequenceTest, OneLongFrameRunsEveryCallbackOnceInTimeOrder) {
    // Climbs by 1 per second, so its number in a log line is also the time of that callback.
    float slow = 0.0f;
    auto note = [this, &slow](std::string name) {
        return [this, &slow, name] {
            log.push_back(name + " " + std::to_string(value) + " " + std::to_string(slow));
        };
    };
    // The innermost sequence starts at 1.0, waits until 1.5 and ends at 2.5; the 4 s delay then
    // ends at 6.5. The grouped step starts at 0 with the outer nested sequence and lasts until 8,
    // so the final callback is chained at 8 and not at 6.5.
    Sequence::Create()
        .Chain(Sequence::Create()
                   .ChainCallback(note("start"))
                   .Chain(BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear))
                   .ChainCallback(note("one"))
                   .Chain(Sequence::Create()
                              .ChainDelay(0.5)
                              .ChainCallback(note("nested"))
                              .Chain(BL_VALUE_TWEEN(2.0f, 1.0).SetEase(Ease::Linear)))
                   .ChainCallback(note("two and a half"))
                   .ChainDelay(4.0)
                   .ChainCallback(note("six and a half")))
        // Added after the callbacks above but running across all of them.
        .Group(
            Tweens::Float([&] { return slow; }, [&](float v) { slow = v; }, 8.0f, 8.0).SetEase(Ease::Linear))
        .ChainCallback(note("eight"))
        .Start();
    tweens->Advance(10.0);
    // Each callback sees every step at its own moment, the 8-second step included.
    const std::vector<std::string> expected = {
        "start 0.000000 0.000000",          "one 1.000000 1.000000",
        "nested 1.000000 1.500000",         "two and a half 2.000000 2.500000",
        "six and a half 2.000000 6.500000", "eight 2.000000 8.000000",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(slow, 8.0f);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

// One cycle is 1.16 + 0.04 + 1.16 + 0.04 = 2.4 s, which makes 1500 cycles in an hour, enough for a
// small error per cycle to add up visibly.
TEST_F(SequenceTest, EndlessLoopForAnHourEndsEveryCycleAtItsStartWithoutDrift) {
    GameObject& go = Object();
    Transform& hand = go.transform();
    hand.SetLocalPosition({-1.3f, 0, 0});
    long cycles = 0;
    long offStart = 0;
    Sequence::Create()
        .Chain(Tweens::LocalPositionX(hand, 0.2f, 1.16))
        .ChainDelay(0.04)
        .Chain(Tweens::LocalPositionX(hand, -1.3f, 1.16))
        .ChainDelay(0.04)
        .SetCycles(-1)
        .OnComplete([&] {
            ++cycles;
            offStart += hand.localPosition().x != -1.3f ? 1 : 0;
        })
        .Start();
    // The frame clock's own step: a single-precision sixtieth of a second.
    const double frame = static_cast<double>(1.0f / 60.0f);
    double total = 0.0;
    for (long i = 0; i < 60L * 3600L; ++i) {
        tweens->Advance(frame);
        total += frame;
    }
    EXPECT_EQ(cycles, static_cast<long>(std::floor(total / 2.4)));
    EXPECT_EQ(offStart, 0);
    // Where the loop stands after an hour follows from the clock alone.
    const double phase = std::fmod(total, 2.4);
    // Holds for the last rest, from 2.36 s to 2.4 s, which no branch below covers.
    float expected = -1.3f;
    if (phase < 1.16) {
        const float p = static_cast<float>(phase / 1.16);
        expected = -1.3f + (0.2f + 1.3f) * Evaluate(Ease::OutQuad, p);
    } else if (phase < 1.2) {
        expected = 0.2f;
    } else if (phase < 2.36) {
        const float p = static_cast<float>((phase - 1.2) / 1.16);
        expected = 0.2f - (0.2f + 1.3f) * Evaluate(Ease::OutQuad, p);
    }
    EXPECT_NEAR(hand.localPosition().x, expected, 1e-4f);
}

// Any stretch of time would hold endlessly many cycles of no length, so the limit per update is
// what lets the update finish. The 0.1 s and 5 s frames count the same.
TEST_F(SequenceTest, ZeroLengthEndlessSequenceCompletesAtMostOneCyclePerFrame) {
    int calls = 0;
    int cycles = 0;
    Sequence::Create().ChainCallback([&] { ++calls; }).SetCycles(-1).OnComplete([&] { ++cycles; }).Start();
    tweens->Advance(0.1);
    tweens->Advance(5.0);
    tweens->Advance(0.0); // no time passed: no cycle
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cycles, 2);
}

TEST_F(SequenceTest, CallbacksAtTheStartRunOnTheFirstUpdate) {
    // A sound at 0 s and two more every 0.2 s, on scaled time.
    Sequence::Create()
        .ChainCallback([this] { log.push_back("plop"); })
        .ChainDelay(0.2)
        .ChainCallback([this] { log.push_back("gulp"); })
        .ChainDelay(0.2)
        .ChainCallback([this] { log.push_back("pleasure"); })
        .Start();
    tweens->Advance(0.0);
    EXPECT_EQ(log, std::vector<std::string>{"plop"});
    // The second argument is real time. The sequence follows the first, so a whole real second
    // brings "gulp" no closer.
    tweens->Advance(0.0, 1.0); // paused: scaled time stands still
    EXPECT_EQ(log.size(), 1u);
    AdvanceTo(0.21);
    EXPECT_EQ(log.size(), 2u);
    AdvanceTo(0.41);
    EXPECT_EQ(log, (std::vector<std::string>{"plop", "gulp", "pleasure"}));
}

// The move and the scale run side by side from 2.0 to 2.25 and count as one element of 0.25 s. The
// second nested sequence then plays two cycles of 0.5 s, from 2.25 to 2.75 and on to 3.25.
TEST_F(SequenceTest, NestedGroupIsChainedAsOneElementWithItsOwnCyclesAndEase) {
    RectTransform& image = UIObject();
    image.SetLocalPosition({0, 350, 0});
    image.SetLocalScale(glm::vec3(1.25f));
    float after = 0.0f;
    Sequence::Create()
        .ChainDelay(2.0)
        .Chain(Sequence::Create()
                   .Group(Tweens::LocalPositionY(image, 200.0f, 0.25).SetEase(Ease::InOutBack))
                   .Group(Tweens::LocalScale(image, glm::vec3(0.75f), 0.25).SetEase(Ease::InOutBack)))
        .ChainCallback([&] { after = image.localPosition().y; })
        .Chain(Sequence::Create()
                   .Chain(BL_VALUE_TWEEN(1.0f, 0.5).SetEase(Ease::Linear))
                   .SetCycles(2)
                   .SetEase(Ease::InQuad))
        .Start();
    AdvanceTo(2.125);
    EXPECT_NEAR(image.localPosition().y, 275.0f, 1e-3f); // in-out-back passes the middle at half time
    AdvanceTo(2.25);
    EXPECT_EQ(after, 200.0f);
    EXPECT_EQ(image.localScale(), glm::vec3(0.75f));
    AdvanceTo(2.5); // the nested sequence's own ease: in-quad over its 0.5 s cycle
    EXPECT_FLOAT_EQ(value, 0.25f);
    AdvanceTo(3.0); // second cycle restarts from the captured start
    EXPECT_FLOAT_EQ(value, 0.25f);
    AdvanceTo(3.5);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

// A cycle lasts 1 s, with the instant step at 0.5. At 1.25 s that step is still 0.25 s away in the
// second cycle, so flag must be back at its captured 0 although the first cycle set it to 1.
TEST_F(SequenceTest, NestedSequencesAndInstantStepsReplayInEveryCycle) {
    float flag = 0.0f;
    Sequence::Create()
        .Chain(Sequence::Create()
                   .ChainCallback([this] { log.push_back("nested start"); })
                   .Chain(BL_VALUE_TWEEN(1.0f, 0.5).SetEase(Ease::Linear)))
        .Chain(Tweens::Float([&] { return flag; }, [&](float v) { flag = v; }, 1.0f, 0.0).OnComplete([this] {
            log.push_back("instant");
        }))
        .ChainDelay(0.5)
        .SetCycles(3)
        .Start();
    AdvanceTo(1.25); // a quarter into the second cycle: everything rewound and replayed
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(flag, 0.0f);
    AdvanceTo(3.0);
    const std::vector<std::string> expected = {"nested start", "instant",      "nested start",
                                               "instant",      "nested start", "instant"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(flag, 1.0f);
}

// The value equals the timeline position throughout, so on the way back it is 4 - t: 1.5 at 2.5 s
// and 0.5 at 3.5 s.
TEST_F(SequenceTest, YoyoRunsANestedSequenceBackwardsToo) {
    Sequence::Create()
        .Chain(BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear))
        .Chain(
            Sequence::Create().Chain(BL_VALUE_TWEEN(2.0f, 1.0).SetEase(Ease::Linear)).ChainCallback([this] {
                log.push_back("inner end " + std::to_string(value));
            }))
        .SetCycles(2, CycleMode::Yoyo)
        .Start();
    const struct {
        double at;
        float value;
    } samples[] = {{1.5, 1.5f}, {2.0, 2.0f}, {2.5, 1.5f}, {3.5, 0.5f}, {4.0, 0.0f}};
    for (const auto& s : samples) {
        AdvanceTo(s.at);
        EXPECT_FLOAT_EQ(value, s.value) << "at " << s.at;
    }
    // Once at the turning point, not again on the way back.
    EXPECT_EQ(log, std::vector<std::string>{"inner end 2.000000"});
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

TEST_F(SequenceTest, SequenceEaseWarpsItsWholeTimeline) {
    Sequence::Create()
        .Chain(BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear))
        .Chain(BL_VALUE_TWEEN(3.0f, 1.0).SetEase(Ease::Linear))
        .SetEase(Ease::InQuad)
        .Start();
    AdvanceTo(1.0); // timeline at 2 x 0.5^2 = 0.5 s
    EXPECT_FLOAT_EQ(value, 0.5f);
    AdvanceTo(1.5); // 2 x 0.75^2 = 1.125 s
    EXPECT_FLOAT_EQ(value, 1.25f);
    AdvanceTo(2.0);
    EXPECT_EQ(value, 3.0f);
}

} // namespace
} // namespace bl::test
