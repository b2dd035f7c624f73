/*
 * Checks the controller of the wine and water action buttons apart from the exact shape of their
 * paths: lookup and setup of the components, sizing and timing for the screen, starting, stopping,
 * blocking, pausing and the area that takes a press. A typical test opens the scene at a chosen
 * screen size, starts a level, advances simulated time and reads back rects, components and
 * sequence handles. The trace sink and the time scale are set through static calls that reach
 * beyond the fixture, so the tests that change them put them back before they end.
 */
#include "ActionButtonTestScene.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/ui/UIAutomation.h"

#include <string>
#include <vector>

namespace bl::test {
namespace {

// The helpers dereference what they find without checking, so the scene must be open and the
// controller must have found its buttons before they are used.
class ActionButtons : public ActionButtonScene {
public:
    Button& WineButton() const { return *controller->wineActionButtonButton; }
    Button& WaterButton() const { return *controller->waterActionButtonButton; }
    Image& ImageOf(const RectTransform* rt) const { return *rt->gameObject().GetComponent<Image>(); }
};

TEST_F(ActionButtons, WakeUpFindsTheButtonComponents) {
    Open(1920, 1080);
    EXPECT_EQ(controller->wineActionButtonButton, wine->gameObject().GetComponent<Button>());
    EXPECT_EQ(controller->waterActionButtonButton, water->gameObject().GetComponent<Button>());
    // Both buttons stay hidden after waking; enabling them or starting a level is what shows them.
    EXPECT_FALSE(wine->gameObject().activeSelf());
    EXPECT_FALSE(water->gameObject().activeSelf());
}

TEST_F(ActionButtons, EnablingSizesTintsAndShowsThemForTheScreen) {
    // The scale follows the height alone, height / 1080. For 2048x1536 that is 1536 / 1080 =
    // 1.4222, which makes the 64 pixel border 91.02 and the 300 pixel side 426.67, although the
    // screen is not 16:9.
    const struct {
        int width, height;
        float scale, border, side;
    } screens[] = {
        {1920, 1080, 1.0f, 64.0f, 300.0f},
        {1280, 720, 0.6666667f, 42.666668f, 200.0f},
        {2048, 1536, 1.4222223f, 91.022224f, 426.66669f},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        Open(screen.width, screen.height);
        // Turned off first, so the interactable check below shows that enabling turns it on again.
        WineButton().SetInteractable(false);
        controller->EnableButtons();
        EXPECT_FLOAT_EQ(controller->scale(), screen.scale);
        EXPECT_FLOAT_EQ(controller->border(), screen.border);
        for (const RectTransform* rt : {wine, water}) {
            EXPECT_EQ(rt->localScale(), glm::vec3(screen.scale));
            EXPECT_NEAR(ScreenRectOf(rt).size.x, screen.side, 1e-3f);
            EXPECT_NEAR(ScreenRectOf(rt).size.y, screen.side, 1e-3f);
            EXPECT_EQ(ImageOf(rt).color(), glm::vec4(1.0f, 1.0f, 1.0f, 0.3764705f));
            EXPECT_TRUE(rt->gameObject().activeSelf());
            const Button& button = *rt->gameObject().GetComponent<Button>();
            EXPECT_TRUE(button.interactable());
            // The margin is given in screen pixels, so it has to grow and shrink with the drawn
            // button.
            EXPECT_FLOAT_EQ(button.pressMarginPixels(),
                            ActionButtonTweenController::kPressMarginAt1080 * screen.scale);
        }
    }
}

TEST_F(ActionButtons, DurationsFollowTheAspectRatio) {
    // Durations along x are multiplied by the aspect ratio over 16:9 and those along y are divided
    // by it, which keeps the speed relative to the screen height. 2400x1080 gives a factor of
    // 1.25, so 3 s becomes 3.75 s along x and 2.4 s along y; 2048x1536 gives 0.75, so 2.25 s and 4
    // s.
    const struct {
        int width, height;
        float x3, y3;
    } cases[] = {
        {1920, 1080, 3.0f, 3.0f},           {1280, 720, 3.0f, 3.0f},   {2400, 1080, 3.75f, 2.4f},
        {2340, 1080, 3.65625f, 2.4615385f}, {2048, 1536, 2.25f, 4.0f},
    };
    // Built outside any scene and without buttons: the adjustment needs nothing but the current
    // screen size.
    ActionButtonTweenController controllerAlone;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Screen::SetSize(c.width, c.height);
        EXPECT_NEAR(controllerAlone.AdjustDurationBasedOnAspectRatioX(3.0f), c.x3, 1e-5f);
        EXPECT_NEAR(controllerAlone.AdjustDurationBasedOnAspectRatioY(3.0f), c.y3, 1e-5f);
    }
    Screen::SetSize(1920, 1080);
    // Compared exactly, because at 16:9 the factor has to be 1 and leave the written seconds
    // untouched.
    EXPECT_EQ(controllerAlone.AdjustDurationBasedOnAspectRatioX(2.5f), 2.5f);
    EXPECT_EQ(controllerAlone.AdjustDurationBasedOnAspectRatioY(2.5f), 2.5f);
}

TEST_F(ActionButtons, StartingALevelShowsBothButtonsUnblockedAtTheirStart) {
    Open(1920, 1080);
    // Blocked beforehand, so the checks below show that starting a level lifts a block left over
    // from earlier.
    controller->BlockButtons();
    Start(2);
    EXPECT_TRUE(WineButton().interactable());
    EXPECT_TRUE(WaterButton().interactable());
    EXPECT_TRUE(controller->wineSequence().IsActive());
    EXPECT_TRUE(controller->waterSequence().IsActive());
    // Level 2: wine in the bottom-right corner, water in the top-left one, each 64 pixels from the edges.
    EXPECT_EQ(wine->anchorMin(), glm::vec2(1, 0));
    EXPECT_EQ(wine->anchorMax(), glm::vec2(1, 0));
    EXPECT_EQ(wine->pivot(), glm::vec2(1, 0));
    // Positions are measured from the anchor corner with y pointing up, so 64 pixels inwards is
    // negative x at the right edge and negative y at the top.
    EXPECT_EQ(wine->anchoredPosition(), glm::vec2(-64, 64));
    EXPECT_EQ(water->anchorMin(), glm::vec2(0, 1));
    EXPECT_EQ(water->pivot(), glm::vec2(0, 1));
    EXPECT_EQ(water->anchoredPosition(), glm::vec2(64, -64));
}

TEST_F(ActionButtons, LevelsOutsideOneToSixteenDoNothing) {
    Open(1920, 1080);
    // The values next to either end of the range and a negative one: each must be turned away
    // before a button is shown or a sequence created.
    for (const int level : {0, 17, -1}) {
        controller->StartSequencesForLevel(level);
        EXPECT_FALSE(wine->gameObject().activeSelf());
        EXPECT_FALSE(controller->wineSequence().IsActive());
        EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 0);
    }
    // A running level goes on undisturbed.
    Start(4);
    AdvanceTo(1.0);
    const glm::vec2 before = wine->anchoredPosition();
    // No frame runs between the two position reads, so a difference could come only from this
    // call, for example from placing the button at a start again.
    controller->StartSequencesForLevel(17);
    EXPECT_EQ(wine->anchoredPosition(), before);
    EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 2);
    AdvanceTo(1.5);
    EXPECT_NE(wine->anchoredPosition(), before);
    // The last level's builder is reached.
    controller->StopSequences();
    Start(16);
    // Six of the leg's twelve seconds cover half of the 1080 - 128 - 300 = 652 pixels of travel,
    // so the lower edge stands at 64 + 326 = 390.
    AdvanceTo(6.0);
    // Halfway up the right edge in 12 seconds.
    EXPECT_NEAR(ScreenRectOf(wine).min.y, 64.0f + (1080.0f - 128.0f - 300.0f) / 2.0f, 0.05f);
}

TEST_F(ActionButtons, BlockingStopsPressesNotMotion) {
    Open(1920, 1080);
    Trace::Sink sink;
    std::vector<std::string> records;
    sink = [&records](std::string_view type, nlohmann::json fields) {
        if (type == "interactable") {
            records.push_back(fields["object"].get<std::string>() + "=" +
                              (fields["value"].get<bool>() ? "1" : "0"));
        }
    };
    Trace::SetSink(&sink);
    int wineClicks = 0;
    WineButton().onClick.Add([&wineClicks] { ++wineClicks; });
    Start(12);
    // Level 12's wine button climbs the right edge for its first 1.25 s, so 0.5 s and 1.0 s both
    // fall in that leg and y must have grown between them.
    AdvanceTo(0.5);
    controller->BlockButtons();
    const Rect blockedAt = ScreenRectOf(wine);
    AdvanceTo(1.0);
    EXPECT_GT(ScreenRectOf(wine).min.y, blockedAt.min.y);

    // The press still lands on the blocked button, which is why it counts as reached, but it
    // triggers no click.
    const PlayerPress blocked = PressButtonAsPlayer("wineActionButton");
    EXPECT_TRUE(blocked.reached);
    EXPECT_FALSE(blocked.acted);
    EXPECT_EQ(wineClicks, 0);

    controller->UnblockButtons();
    EXPECT_TRUE(PressButtonAsPlayer("wineActionButton").acted);
    EXPECT_EQ(wineClicks, 1);
    // The sink and the list it fills are locals, so tracing must let go of them before the test
    // returns.
    Trace::SetSink(nullptr);
    // Starting the level adds no record; blocking and unblocking each add one per button, wine
    // first.
    EXPECT_EQ(records, (std::vector<std::string>{"wineActionButton=0", "waterActionButton=0",
                                                 "wineActionButton=1", "waterActionButton=1"}));
}

TEST_F(ActionButtons, PressAreaReachesBeyondTheDrawnButton) {
    Open(1280, 720);
    int clicks = 0;
    WineButton().onClick.Add([&clicks] { ++clicks; });
    Start(1);
    const float margin = ActionButtonTweenController::kPressMarginAt1080 * 720.0f / 1080.0f;
    // Level 1 moves the wine button up and down the right edge only, so its right side stays put.
    const float right = ScreenRectOf(wine).max().x;
    // The last two taps lie half a pixel inside and outside the end of the margin, which pins its
    // width to within a pixel.
    const struct {
        float x;
        int clicks;
    } taps[] = {{right - 1.0f, 1}, {right + margin - 0.5f, 1}, {right + margin + 0.5f, 0}};
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.x);
        clicks = 0;
        // Read again for each tap, because the button has moved up or down during the frame
        // before.
        const float y = ScreenRectOf(wine).center().y;
        Input::BeginFrame();
        Input::PushPointer({5, PointerPhase::Down, tap.x, y});
        Input::PushPointer({5, PointerPhase::Up, tap.x, y});
        engine->Frame(1.0 / 60.0);
        EXPECT_EQ(clicks, tap.clicks);
    }
}

TEST_F(ActionButtons, PausingFreezesTheLoops) {
    Open(1920, 1080);
    Start(3);
    AdvanceTo(1.0);
    const glm::vec2 at = wine->anchoredPosition();
    // At 1 s the button is inside a 3 s leg, so it would move in every one of these frames if the
    // time scale did not hold it.
    Time::SetTimeScale(0.0f);
    for (int i = 0; i < 30; ++i) {
        Frame(1.0 / 60.0);
    }
    EXPECT_EQ(wine->anchoredPosition(), at);
    Time::SetTimeScale(1.0f);
    Frame(1.0 / 60.0);
    EXPECT_NE(wine->anchoredPosition(), at);
}

TEST_F(ActionButtons, StopHidesAndFreezesThemUntilTheNextLevel) {
    Open(1920, 1080);
    Start(10);
    // 3.3 s is partway through the second leg (2.25 s to 4.5 s), so a sequence that kept running
    // would show as movement.
    AdvanceTo(3.3);
    controller->BlockButtons();
    controller->StopSequences();
    EXPECT_FALSE(wine->gameObject().activeSelf());
    EXPECT_FALSE(water->gameObject().activeSelf());
    EXPECT_FALSE(controller->wineSequence().IsActive());
    EXPECT_FALSE(controller->waterSequence().IsActive());
    const glm::vec2 wineAt = wine->anchoredPosition();
    const glm::vec2 waterAt = water->anchoredPosition();
    AdvanceTo(8.0);
    EXPECT_EQ(wine->anchoredPosition(), wineAt);
    EXPECT_EQ(water->anchoredPosition(), waterAt);
    EXPECT_FALSE(PressButtonAsPlayer("wineActionButton").reached);
    // Stopping again, or with nothing running, only hides.
    controller->StopSequences();
    EXPECT_FALSE(wine->gameObject().activeSelf());

    Start(3);
    EXPECT_TRUE(wine->gameObject().activeSelf());
    EXPECT_TRUE(WineButton().interactable());
    // Level 3 begins in the top right corner, so the corner and position left behind by level 10
    // must both be replaced.
    EXPECT_EQ(wine->anchorMin(), glm::vec2(1, 1));
    EXPECT_EQ(wine->anchoredPosition(), glm::vec2(-64, -64));
    EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 2);
}

TEST_F(ActionButtons, StopBeforeAnyLevelOnlyHides) {
    Open(1920, 1080);
    controller->StopSequences();
    EXPECT_FALSE(wine->gameObject().activeSelf());
    EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 0);
}

TEST_F(ActionButtons, SceneWithoutButtonsIsReportedNotFollowed) {
    Open(1920, 1080);
    // Capturing starts before the component is added, since the first report is made while it is
    // being added.
    LogCapture log;
    ActionButtonTweenController& bare =
        engine->activeScene()->CreateObject("bare").AddComponent<ActionButtonTweenController>();
    EXPECT_GE(log.Count("did not set wineActionButton"), 1);
    // Cleared so that the next count covers only the three calls below, at least one of which must
    // report the missing button again.
    log.Clear();
    bare.StartSequencesForLevel(1);
    bare.StopSequences();
    bare.BlockButtons();
    EXPECT_GE(log.Count("did not set wineActionButton"), 1);
    EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 0);
}

} // namespace
} // namespace bl::test
