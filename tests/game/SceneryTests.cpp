/*
 * Tests the parts that move or measure the picture: camera shakes, the turning sky, the
 * reduced-motion switch and the frame rate text. The fixture runs a real engine on a single empty
 * scene, and Frames advances it by fixed steps, so that results follow from frame counts.
 * Components get their fields after AddComponent and before the first frame, in which their Start
 * runs. Screen, Application, RenderSettings and Time are static and shared with other tests, so
 * the fixture puts them back afterwards.
 */
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/SystemPreferences.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/SkyMaterial.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Text.h"
#include "game/KXFrameRateCounter.h"
#include "game/ReducedMotion.h"
#include "game/ShakeIt.h"
#include "game/SkyboxRotator.h"

#include <gtest/gtest.h>
#include <memory>

namespace bl::game {
namespace {

class SceneryTest : public ::testing::Test {
protected:
    SceneryTest() {
        Time::Reset();
        Input::Reset();
        Application::Reset();
        Screen::SetSize(1920, 1080);
        Screen::SetDisplay({1920, 1080, 60});
        engine = std::make_unique<Engine>();
        engine->RegisterScene("Game", [](Scene&) {});
        engine->LoadSceneNow("Game");
    }
    ~SceneryTest() override {
        engine.reset();
        // Drops the sky that a test has set, so that the next test starts without one.
        RenderSettings::Reset();
        Application::Reset();
        Screen::SetSize(1920, 1080);
        Screen::SetDisplay({1920, 1080, 60});
        Time::Reset();
    }
    GameObject& Create(const char* name) { return engine->activeScene()->CreateObject(name); }
    void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(dt);
        }
    }

    std::unique_ptr<Engine> engine;
};

// No fade-in and a short fade-out; the tests tell shakes apart by their length.
ShakeDescription Shake(float seconds) {
    ShakeDescription d;
    d.durationSeconds = seconds;
    d.fadeInSeconds = 0.0f;
    d.fadeOutSeconds = 0.1f;
    return d;
}

// ShakeIt ------------------------------------------------------------------------------------------

TEST_F(SceneryTest, MissAndBlockCloseTogetherPlayBothShakesOnBothCameras) {
    auto& one = Create("mainCamera").AddComponent<CameraShaker>();
    auto& two = Create("bookCamera").AddComponent<CameraShaker>();
    auto& shakeIt = Create("shakeIt").AddComponent<ShakeIt>();
    shakeIt.shakerOne = &one;
    shakeIt.shakerTwo = &two;
    shakeIt.shakeData = Shake(0.5f);
    shakeIt.shakeDataTwo = Shake(2.0f);

    shakeIt.ShakeItBaby();
    Frames(6);
    shakeIt.ShakeItBabyTwo();
    // The second shake joins the first instead of replacing it.
    EXPECT_EQ(one.activeShakes(), 2);
    EXPECT_EQ(two.activeShakes(), 2);
    // The miss's shake ends on its own time, the block's runs on: each went to its own description.
    Frames(30);
    // The miss's shake is now 36 frames or 0.6 s old, past its 0.5 s; the block's is at 0.5 s of
    // its 2 s.
    EXPECT_EQ(one.activeShakes(), 1);
    EXPECT_EQ(two.activeShakes(), 1);
    Frames(95);
    // The block's shake has had 30 + 95 = 125 frames, about 2.08 s.
    EXPECT_EQ(one.activeShakes(), 0);
    EXPECT_EQ(two.activeShakes(), 0);
}

TEST_F(SceneryTest, ShakeItWithAMissingShakerSaysSoAndStillShakesTheOther) {
    auto& two = Create("bookCamera").AddComponent<CameraShaker>();
    auto& shakeIt = Create("shakeIt").AddComponent<ShakeIt>();
    shakeIt.shakerTwo = &two;
    LogCapture log;
    // Only shakerTwo is set, so the call meets a null shakerOne first-hand and must still reach
    // the other.
    shakeIt.ShakeItBabyTwo();
    EXPECT_EQ(log.Count("camera shaker is not set"), 1);
    EXPECT_EQ(two.activeShakes(), 1);
}

// SkyboxRotator ------------------------------------------------------------------------------------

TEST_F(SceneryTest, SkyTurnsByScaledTimeInItsDirectionWithoutWrapping) {
    // The expected angle is start + speed × direction × time scale × frames / 60. The last row
    // gives 359 + 90 × 5 = 809, which stays above 360; the third gives 2.5 × 0.5 × 2 = 2.5.
    struct Case {
        float speed;
        int direction;
        float timeScale;
        int frames;
        float start;
        float expected;
    } cases[] = {
        {1.0f, 1, 1.0f, 60, 0.0f, 1.0f},
        {1.0f, -1, 1.0f, 60, 0.0f, -1.0f},
        {2.5f, 1, 0.5f, 120, 0.0f, 2.5f},
        {1.0f, 1, 0.0f, 120, 10.0f, 10.0f}, // paused: stands still
        {90.0f, 1, 1.0f, 300, 359.0f, 809.0f},
    };
    for (const Case& c : cases) {
        auto sky = std::make_shared<SkyMaterial>();
        sky->SetFloat("_Rotation", c.start);
        RenderSettings::SetSkybox(sky);
        GameObject& object = Create("skyboxRotator");
        auto& rotator = object.AddComponent<SkyboxRotator>();
        rotator.rotationSpeed = c.speed;
        rotator.rotationDirection = c.direction;
        Time::SetTimeScale(c.timeScale);
        // Start takes the scene's sky in the first frame, and that frame turns it too.
        Frames(c.frames);
        EXPECT_EQ(rotator.skyboxMaterial, sky);
        EXPECT_NEAR(sky->GetFloat("_Rotation"), c.expected, 1e-3f)
            << c.speed << " x " << c.direction << " at scale " << c.timeScale;
        // The rotator is removed before the next case brings its own sky; the extra frame lets the
        // removal take effect.
        engine->Destroy(object);
        Frames(1);
        Time::SetTimeScale(1.0f);
    }
}

// Reduced motion ------------------------------------------------------------------------------------

TEST_F(SceneryTest, ReducedMotionStartsNoShakeRecordsNoneAndHoldsTheSky) {
    PlayerPrefs prefs;
    PlayerPrefs::SetDefault(&prefs);
    std::vector<nlohmann::json> shakes;
    // The sink is installed by address and fills a local vector, so it is taken out again at the
    // end of the test, as is the local store.
    Trace::Sink sink = [&](std::string_view type, nlohmann::json fields) {
        if (type == "shake") {
            shakes.push_back(std::move(fields));
        }
    };
    Trace::SetSink(&sink);
    auto& one = Create("mainCamera").AddComponent<CameraShaker>();
    auto& two = Create("bookCamera").AddComponent<CameraShaker>();
    auto& shakeIt = Create("shakeIt").AddComponent<ShakeIt>();
    shakeIt.shakerOne = &one;
    shakeIt.shakerTwo = &two;
    shakeIt.shakeData = Shake(0.5f);
    shakeIt.shakeData.strength = 0.6f;
    shakeIt.shakeData.roughness = 14.0f;
    shakeIt.shakeDataTwo = Shake(2.0f);
    auto sky = std::make_shared<SkyMaterial>();
    RenderSettings::SetSkybox(sky);
    Create("skyboxRotator").AddComponent<SkyboxRotator>();

    // Off: one record for each shake asked for, as it was asked for, and the sky turns.
    shakeIt.ShakeItBaby();
    ASSERT_EQ(shakes.size(), 1u);
    // One record for the request, not one for each of the two cameras. The values need the f
    // suffix: JSON keeps them as doubles, and 0.6f widened is not equal to 0.6.
    EXPECT_EQ(shakes[0], (nlohmann::json{{"strength", 0.6f}, {"roughness", 14.0f}, {"duration", 0.5f}}));
    // One second is enough for the 0.5 s shake to end and for the sky to turn by 1.
    Frames(60);
    EXPECT_NEAR(sky->GetFloat("_Rotation"), 1.0f, 1e-3f);
    EXPECT_EQ(one.activeShakes(), 0);

    // The components are already running, so this also shows that the switch is not read just once
    // at their start.
    prefs.SetBool(kReducedMotionKey, true);
    shakeIt.ShakeItBaby();
    shakeIt.ShakeItBabyTwo();
    Frames(60);
    // Still the one record from before the switch, although two more shakes were asked for.
    EXPECT_EQ(shakes.size(), 1u);
    EXPECT_EQ(one.activeShakes(), 0);
    EXPECT_EQ(two.activeShakes(), 0);
    EXPECT_EQ(one.positionOffset(), glm::vec3(0.0f));
    // The angle reached before the switch is held, not set back to 0.
    EXPECT_NEAR(sky->GetFloat("_Rotation"), 1.0f, 1e-3f);
    Trace::SetSink(nullptr);
    PlayerPrefs::SetDefault(nullptr);
}

TEST_F(SceneryTest, TheSystemsPreferenceIsTheDefaultAndTheStoredSwitchWins) {
    PlayerPrefs prefs;
    PlayerPrefs::SetDefault(&prefs);
    EXPECT_FALSE(ReducedMotion());
    SystemPreferences::SetPrefersReducedMotion(true);
    EXPECT_TRUE(ReducedMotion());
    // A stored false counts as a choice and beats the system's true; only a missing entry leaves
    // the decision to the system.
    prefs.SetBool(kReducedMotionKey, false);
    EXPECT_FALSE(ReducedMotion());
    SystemPreferences::SetPrefersReducedMotion(false);
    prefs.SetBool(kReducedMotionKey, true);
    EXPECT_TRUE(ReducedMotion());
    PlayerPrefs::SetDefault(nullptr);
}

TEST_F(SceneryTest, SkyboxRotatorWithoutASkyDoesNothing) {
    auto& rotator = Create("skyboxRotator").AddComponent<SkyboxRotator>();
    Frames(3);
    EXPECT_EQ(rotator.skyboxMaterial, nullptr);
}

// KXFrameRateCounter -------------------------------------------------------------------------------

class FrameRateCounterTest : public SceneryTest {
protected:
    // Each call makes a new, empty Text and points text at it, so a case never reads what an
    // earlier counter wrote.
    KXFrameRateCounter& Counter() {
        GameObject& textObject = engine->activeScene()->CreateUIObject("infoText");
        text = &textObject.AddComponent<Text>();
        auto& counter = Create("frameRateCounter").AddComponent<KXFrameRateCounter>();
        counter.infoText = text;
        return counter;
    }
    Text* text = nullptr;
};

TEST_F(FrameRateCounterTest, StartSetsTheTargetFrameRate) {
    struct Case {
        bool limit;
        int frameLimit;
        int expected;
    } cases[] = {{false, 60, 30}, {false, 144, 30}, {true, 60, 60}, {true, 24, 24}};
    // Without the limit the target is 30 whatever frameLimit says; with it, frameLimit is used as
    // it is.
    for (const Case& c : cases) {
        KXFrameRateCounter& counter = Counter();
        counter.limitFramerate = c.limit;
        counter.frameLimit = c.frameLimit;
        Frames(1);
        EXPECT_EQ(Application::targetFrameRate(), c.expected);
        engine->Destroy(counter.gameObject());
        Frames(1);
    }
}

// The width is set to maxScreenWidth even when the screen is narrower, so 1280 grows to 1920. The
// height follows: 1080 × 1920 / 2400 = 864.
TEST_F(FrameRateCounterTest, StartSetsTheRenderWidthKeepingTheAspect) {
    struct Case {
        int width, height, maxWidth;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {1280, 720, 1920, 1920, 1080},
        {2400, 1080, 1920, 1920, 864},
        {1366, 768, 1920, 1920, 1079}, // 1079.53…, truncated
        {1920, 1080, 1280, 1280, 720},
    };
    for (const Case& c : cases) {
        // Set anew for each case, because the counter of the case before has changed the size.
        Screen::SetSize(c.width, c.height);
        KXFrameRateCounter& counter = Counter();
        counter.maxScreenWidth = c.maxWidth;
        Frames(1);
        EXPECT_EQ(Screen::width(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(Screen::height(), c.expectedHeight) << c.width << "x" << c.height;
        engine->Destroy(counter.gameObject());
        Frames(1);
    }
}

TEST_F(FrameRateCounterTest, WritesTheMeanRateWithTwoDecimalsAndTheDisplayModeEveryInterval) {
    struct Case {
        const char* language;
        double dt;
        const char* expected;
    } cases[] = {
        {"en", 1.0 / 60.0, "FPS - 60.00 / Resolution - 2400 x 1080 @ 120Hz"},
        {"en", 1.0 / 59.94, "FPS - 59.94 / Resolution - 2400 x 1080 @ 120Hz"},
        {"en", 1.0 / 30.0, "FPS - 30.00 / Resolution - 2400 x 1080 @ 120Hz"},
        // In the player's language, with its decimal mark; the display's sizes are never grouped.
        {"de", 1.0 / 59.94, "FPS - 59,94 / Auflösung - 2400 x 1080 @ 120 Hz"},
        {"ja", 1.0 / 59.94, "FPS - 59.94 / 解像度 - 2400 x 1080 @ 120Hz"},
    };
    // Differs from the render size of 1920 x 1080, so the text can only have got these numbers
    // from the display.
    Screen::SetDisplay({2400, 1080, 120});
    for (const Case& c : cases) {
        ASSERT_TRUE(lang::Use(c.language, AssetDir() / "lang"));
        KXFrameRateCounter& counter = Counter();
        // Frames in half a second, rounded to the nearest: 30 at 60 and at 59.94 frames per
        // second, 15 at 30.
        const int perInterval = static_cast<int>(0.5 / c.dt + 0.5);
        // Stops just short of the interval, where the text must still be empty. The three frames
        // after it step over the end, with room for the starting frame and for rounding.
        Frames(perInterval - 2, c.dt);
        EXPECT_EQ(text->text(), "");
        Frames(3, c.dt);
        EXPECT_EQ(text->text(), c.expected);
        engine->Destroy(counter.gameObject());
        Frames(1);
    }
    // The language is shared by the whole program, and other tests expect the English text.
    lang::Use("en", AssetDir() / "lang");
}

TEST_F(FrameRateCounterTest, APauseHoldsTheTextAndItsFramesAddTheirRealRate) {
    KXFrameRateCounter& counter = Counter();
    // Frame 1 starts it; then 0.25 s at 60 frames per second.
    Frames(16);
    Time::SetTimeScale(0.0f);
    // Ten seconds of pause at 20 frames per second: the timer stands still, the text stays.
    Frames(200, 1.0 / 20.0);
    EXPECT_EQ(text->text(), "");
    Time::SetTimeScale(1.0f);
    // Fifteen of these complete the half second begun before the pause; the other five are too few
    // for a second text.
    Frames(20);
    // 30 frames at 60 around the 200 paused ones at 20 before the timer runs out; no division by zero.
    const float expected = (30.0f * 60.0f + 200.0f * 20.0f) / 230.0f;
    char value[16];
    std::snprintf(value, sizeof value, "%.2f", static_cast<double>(expected));
    EXPECT_EQ(text->text(), std::string("FPS - ") + value + " / Resolution - 1920 x 1080 @ 60Hz");
    (void)counter;
}

} // namespace
} // namespace bl::game
