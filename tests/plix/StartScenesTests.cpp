/*
 * Runs the start scenes from launch to game: the loader clears its overlay, loads the next scene
 * in the background, holds and darkens, and the privacy scene then leads back to the start scene
 * or quits. A stored acceptance decides whether the loader goes to the privacy scene or to the
 * game. The fixture registers small stand-alone scenes whose builders hand it their overlay,
 * toggle and policy. Most tests step frames until the active scene changes, and some compare the
 * alpha seen after each frame.
 */
#include "PlixTestSupport.h"

#include "engine/ui/Image.h"
#include "engine/ui/Toggle.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXPrivacySettings.h"
#include "plix/start/PLIXOpenLinkOnButtonClick.h"
#include "plix/start/PLIXPrivacyPolicy.h"
#include "plix/start/PLIXSceneLoader.h"


namespace bl::test {
namespace {

using plix::PLIXPrivacyPolicy;
using plix::PLIXPrivacySettings;
using plix::PLIXSceneLoader;

// The colour parts differ and the alpha is neither clear nor opaque, so a fade that touched the
// colour or started from the configured alpha would show.
const glm::vec4 kOverlay{0.2f, 0.1f, 0.05f, 0.4f};

struct LoaderTimes {
    float fade = 2.0f;
    float hold = 2.0f;
};

class StartScenes : public PlixTest {
protected:
    // A launch with the start scene, a privacy scene and a game scene, the singletons created first.
    void LaunchStart(LoaderTimes times = {}, float timeToStart = 1.0f) {
        Launch();
        // The times are captured by value because the start scene can be built again after this
        // function has returned.
        engine->RegisterScene("Start", [this, times](Scene& s) {
            overlay = &s.CreateUIObject("fadeImage").AddComponent<Image>();
            overlay->SetColor(kOverlay);
            auto& loader = s.CreateObject("loader").AddComponent<PLIXSceneLoader>();
            loader.sceneNameToLoad = "Privacy";
            loader.sceneNameToLoadPrivacyAccepted = "Game";
            loader.fadeOutInTime = times.fade;
            loader.minShowTime = times.hold;
            loader.fadeImage = overlay;
        });
        // The toggle and the policy are set only here, so a test must reach the privacy scene
        // before it uses them.
        engine->RegisterScene("Privacy", [this, timeToStart](Scene& s) {
            overlay = &s.CreateUIObject("fadeInImage").AddComponent<Image>();
            overlay->SetColor({0.0f, 0.0f, 0.0f, 0.0f});
            toggle = &s.CreateUIObject("analyticsOptInToggle").AddComponent<Toggle>();
            policy = &s.CreateObject("policy").AddComponent<PLIXPrivacyPolicy>();
            policy->sceneNameToLoad = "Start";
            policy->timeToStart = timeToStart;
            policy->analyticsOptInToggle = toggle;
            policy->fadeInImage = overlay;
        });
        engine->RegisterScene("Game", [](Scene&) {});
        PLIXPrivacySettings::Instance();
        plix::PLIXAnalyticsController::Instance();
        engine->LoadSceneNow("Start");
        records.clear();
    }
    std::string SceneName() const { return engine->activeScene()->name(); }
    // Runs frames until the active scene changes and returns the real seconds that took. `alphas` gets
    // the overlay's alpha after each frame that still showed the scene.
    double RunUntilSceneChanges(double dt, int maxFrames = 10000) {
        const std::string from = SceneName();
        // A background load builds the next scene, and its overlay, before it activates.
        Image* watched = overlay;
        const double start = Time::unscaledTime();
        alphas.clear();
        colours.clear();
        // The frame limit ends the loop when the scene never changes, so a stuck scene fails the
        // caller's checks instead of hanging the run.
        for (int i = 0; i < maxFrames && SceneName() == from; ++i) {
            engine->Frame(dt);
            // The frame that changes the scene is timed but adds no alpha, since the watched
            // overlay belongs to the scene just left.
            if (SceneName() == from) {
                alphas.push_back(watched->color().a);
                colours.emplace_back(watched->color());
            }
        }
        return Time::unscaledTime() - start;
    }
    // A key that was never written reads as false too, so a test that must tell the two apart also
    // asks HasKey.
    bool Stored(const char* key) const { return prefs->GetBool(key, false); }

    Image* overlay = nullptr;
    Toggle* toggle = nullptr;
    PLIXPrivacyPolicy* policy = nullptr;
    std::vector<float> alphas;
    std::vector<glm::vec3> colours;
};

TEST_F(StartScenes, TheLoaderClearsLoadsHoldsAndDarkensBeforeTheNextSceneActivates) {
    // The least time is two fades plus the hold: 2 + 2 + 2 = 6 s, and 1 + 0.5 + 1 = 2.5 s.
    struct Case {
        LoaderTimes times;
        double dt;
        double atLeast; // seconds from the first frame to the activation
    };
    const Case cases[] = {{{2.0f, 2.0f}, 0.25, 6.0}, {{2.0f, 2.0f}, 1.0 / 60.0, 6.0}, {{0.0f, 0.0f}, 0.25, 0.0},
                          {{1.0f, 0.5f}, 0.1, 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.times.fade) + " / " + std::to_string(c.times.hold));
        alphas.clear();
        LaunchStart(c.times);
        const double took = RunUntilSceneChanges(c.dt);
        EXPECT_EQ(SceneName(), "Privacy");
        EXPECT_GE(took + 1e-6, c.atLeast);
        // Five frames of slack leave room for the load and for steps that end between frames; the
        // 1e-6 absorbs rounding in the summed time.
        EXPECT_LE(took, c.atLeast + 5 * c.dt + 1e-6) << "the activation came late";
    }
}

TEST_F(StartScenes, OnlyTheOverlaysAlphaRunsDownThenUp) {
    LaunchStart();
    RunUntilSceneChanges(0.25);
    // 2 s to clear from opaque, whatever the configured alpha; clear while the scene loads in the background
    // and for the 2 s hold; 2 s to darken to exactly opaque.
    std::vector<float> expected;
    // At 0.25 s a frame the 2 s fade moves by 0.125, from 1.0 down to 0.125 in eight frames.
    // Multiples of 1/8 are exact in binary floats, so the lists can be compared for equality.
    for (int i = 0; i < 8; ++i) {
        expected.push_back(1.0f - 0.125f * static_cast<float>(i));
    }
    // The 2 s hold accounts for eight of these ten clear frames.
    expected.insert(expected.end(), 10, 0.0f);
    for (int i = 1; i <= 8; ++i) {
        expected.push_back(0.125f * static_cast<float>(i));
    }
    EXPECT_EQ(alphas, expected);
    for (const glm::vec3& c : colours) {
        EXPECT_EQ(c, glm::vec3(kOverlay));
    }
}

TEST_F(StartScenes, AnAcceptedPolicyLeadsStraightToTheGame) {
    LaunchStart();
    RunUntilSceneChanges(0.25);
    EXPECT_EQ(SceneName(), "Privacy");
    PLIXPrivacySettings::Instance()->SetPrivacyPolicyAccepted(true);
    LaunchStart();
    RunUntilSceneChanges(0.25);
    EXPECT_EQ(SceneName(), "Game");
}

TEST_F(StartScenes, AcceptStoresTheToggleAsItIsAtThePressAndFadesIntoTheStartScene) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Without an empty folder the acceptance from the first pass would send the loader to the
        // game instead of the privacy scene.
        fs = SimulatedPrefsFileSystem("/data");
        LaunchStart({0.0f, 0.0f});
        RunUntilSceneChanges(0.25);
        ASSERT_EQ(SceneName(), "Privacy");
        // The toggle stands at the opposite value for two frames first, so a policy that
        // remembered an earlier state would store the wrong choice.
        toggle->SetIsOn(!on);
        Frames(2);
        toggle->SetIsOn(on);
        records.clear();
        policy->AcceptButtonClicked();
        EXPECT_TRUE(Stored(PLIXPrivacySettings::kAcceptedKey));
        EXPECT_EQ(Stored(plix::PLIXAnalyticsController::kOptInKey), on);
        EXPECT_EQ(analytics->Collecting(), on);
        RunUntilSceneChanges(0.25);
        EXPECT_EQ(SceneName(), "Start");
        // The last frame before the load shows the last alpha computed, not 1.
        EXPECT_EQ(alphas, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    }
}

TEST_F(StartScenes, AcceptWithNoClosingFadeLoadsInTheFrameOfThePress) {
    LaunchStart({0.0f, 0.0f}, 0.0f);
    RunUntilSceneChanges(0.25);
    policy->AcceptButtonClicked();
    Frames(1);
    EXPECT_EQ(SceneName(), "Start");
}

TEST_F(StartScenes, QuitStoresTheRefusalAndQuitsAfterHalfASecondOfRealTime) {
    LaunchStart({0.0f, 0.0f});
    RunUntilSceneChanges(0.25);
    ASSERT_EQ(SceneName(), "Privacy");
    // An acceptance stored earlier is replaced by the refusal.
    PLIXPrivacySettings::Instance()->SetPrivacyPolicyAccepted(true);
    policy->QuitButtonClicked();
    EXPECT_FALSE(Stored(PLIXPrivacySettings::kAcceptedKey));
    EXPECT_TRUE(prefs->HasKey(PLIXPrivacySettings::kAcceptedKey));
    Time::SetTimeScale(0.0f);
    // The time scale is zero, so the wait must run on real time: 0.25 s after this frame, 0.5 s
    // after the next.
    Frames(1);
    EXPECT_FALSE(Application::quitRequested());
    Frames(1);
    EXPECT_TRUE(Application::quitRequested());
    // The next launch asks again.
    LaunchStart({0.0f, 0.0f});
    RunUntilSceneChanges(0.25);
    EXPECT_EQ(SceneName(), "Privacy");
}

TEST_F(PlixTest, OpenLinkOpensTheURLItIsGiven) {
    Launch();
    auto& link = engine->activeScene()->CreateObject("link").AddComponent<plix::PLIXOpenLinkOnButtonClick>();
    link.OpenLink("file:///game/assets/privacy-policy.html");
    // Launch clears the records, so the single one here comes from OpenLink.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, "url");
    EXPECT_EQ(records[0].fields["value"], "file:///game/assets/privacy-policy.html");
}

} // namespace
} // namespace bl::test
