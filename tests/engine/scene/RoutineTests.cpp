/*
 * Checks when suspended routines resume, using frames of 0.1 s. Each test takes one component as
 * owner, starts coroutines on it, runs frames and looks at a log or counter the coroutines write
 * to. Those are locals passed by reference and must stay alive as long as a routine may still
 * write to them.
 */
#include "SceneTestSupport.h"

namespace bl::test {
namespace {

class Routines : public EngineTest {
protected:
    Component& Owner() {
        engine->RegisterScene("S", [](Scene& s) { s.CreateObject("owner").AddComponent<Component>(); });
        engine->LoadSceneNow("S");
        return *engine->activeScene()->Find("owner")->GetComponent<Component>();
    }
};

Routine Steps(std::vector<std::string>& log) {
    log.push_back("begin");
    co_await WaitForFrame{};
    log.push_back("frame");
    co_await WaitForSeconds{0.5f};
    log.push_back("scaled");
    co_await WaitForSecondsRealtime{0.5f};
    log.push_back("real");
}

TEST_F(Routines, EachWaitResumesWhenItIsOver) {
    Component& owner = Owner();
    std::vector<std::string> log;
    const RoutineHandle h = owner.StartRoutine(Steps(log));
    // StartRoutine runs the body up to its first wait before it returns.
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
    Frames(1, 0.1);
    EXPECT_EQ(log.back(), "frame");
    // Four frames make 0.4 s of the 0.5 s wait; the fifth completes it.
    Frames(4, 0.1);
    EXPECT_EQ(log.back(), "frame");
    Frames(1, 0.1);
    EXPECT_EQ(log.back(), "scaled");
    Frames(5, 0.1);
    EXPECT_EQ(log.back(), "real");
    EXPECT_FALSE(engine->RoutineRunning(h));
}

TEST_F(Routines, TimeScaleZeroHoldsOnlyScaledWaits) {
    Component& owner = Owner();
    int scaled = 0, real = 0;
    // The counter is a parameter, not a capture: captures live in the lambda object, which is gone
    // once this statement ends, while parameters are kept with the coroutine.
    owner.StartRoutine([](int& n) -> Routine {
        co_await WaitForSeconds{0.2f};
        ++n;
    }(scaled));
    owner.StartRoutine([](int& n) -> Routine {
        co_await WaitForSecondsRealtime{0.2f};
        ++n;
    }(real));
    Time::SetTimeScale(0.0f);
    // 3 s pass in real time and none in scaled time.
    Frames(30, 0.1);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(real, 1);
    Time::SetTimeScale(1.0f);
    Frames(3, 0.1);
    EXPECT_EQ(scaled, 1);
}

TEST_F(Routines, WaitingForAnotherRoutineAndDestroyingTheOwnerEndsThem) {
    Component& owner = Owner();
    std::vector<std::string> log;
    owner.StartRoutine([](Component& self, std::vector<std::string>& out) -> Routine {
        // Suspends the outer routine until the inner one has ended.
        co_await self.StartRoutine([](std::vector<std::string>& o) -> Routine {
            co_await WaitForSeconds{0.3f};
            o.push_back("inner");
        }(out));
        out.push_back("outer");
        co_await WaitForSeconds{10.0f};
        out.push_back("never");
    }(owner, log));
    Frames(5, 0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
    engine->Destroy(owner.gameObject());
    // 20 s is well past the 10 s wait, so "never" would have been logged had the routine survived
    // its owner.
    Frames(200, 0.1);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
} // namespace bl::test
