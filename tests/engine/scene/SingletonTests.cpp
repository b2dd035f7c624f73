/*
 * Checks that a persistent singleton is made from its template when none exists, adopted when a
 * scene already holds one, kept across scene loads and refused when no engine runs. Settings
 * registers itself in Awake, and the fixture's template sets its volume to 80, so the volume a
 * test reads tells which instance won.
 */
#include "SceneTestSupport.h"

#include "engine/core/Log.h"
#include "engine/scene/PersistentSingleton.h"

namespace bl::test {
namespace {

class Settings : public PersistentSingleton<Settings> {
public:
    int volume = 0;
    int awakeCount = 0;
    void Awake() override {
        // A refused copy leaves here, before awakeCount goes up.
        if (!RegisterInstance()) {
            return;
        }
        ++awakeCount;
    }
};

class Singletons : public EngineTest {
protected:
    Singletons() {
        SingletonTemplate<Settings>::Set([](GameObject&, Settings& s) { s.volume = 80; });
    }
    // The template is static state and outlives the test, so it is cleared again.
    ~Singletons() override { SingletonTemplate<Settings>::Set(nullptr); }
};

TEST_F(Singletons, CreatedFromItsTemplateAndTheSameInEveryScene) {
    engine->RegisterScene("A", [](Scene&) {});
    engine->RegisterScene("B", [](Scene&) {});
    engine->LoadSceneNow("A");
    Settings* first = Settings::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->volume, 80);
    EXPECT_EQ(first->awakeCount, 1);
    engine->LoadScene("B");
    Frames(1);
    EXPECT_EQ(engine->activeScene()->name(), "B");
    EXPECT_EQ(Settings::Instance(), first);
}

TEST_F(Singletons, ASceneCopyDestroysItselfAndItsValuesAreNotApplied) {
    LogCapture log;
    engine->RegisterScene("A", [](Scene& s) { s.CreateObject("copy").AddComponent<Settings>().volume = 5; });
    // Must come before the load: this access creates the template's instance, which makes the
    // scene's copy the second one.
    Settings* first = Settings::Instance();
    engine->LoadSceneNow("A");
    EXPECT_EQ(log.Count("Settings: a second instance"), 1);
    Frames(1);
    EXPECT_EQ(engine->activeScene()->Find("copy"), nullptr);
    EXPECT_EQ(Settings::Instance(), first);
    EXPECT_EQ(Settings::Instance()->volume, 80);
}

TEST_F(Singletons, AnInstanceAlreadyInTheSceneIsAdopted) {
    engine->RegisterScene("A", [](Scene& s) { s.CreateObject("own").AddComponent<Settings>().volume = 3; });
    engine->LoadSceneNow("A");
    EXPECT_EQ(Settings::Instance()->volume, 3);
    // It survives the next load.
    engine->RegisterScene("B", [](Scene&) {});
    engine->LoadScene("B");
    Frames(1);
    EXPECT_EQ(Settings::Instance()->volume, 3);
}

// A plain TEST, so no fixture has made an engine.
TEST(SingletonShutdown, AccessWithoutARunningEngineIsRefusedWithALogLine) {
    LogCapture log;
    EXPECT_EQ(Settings::Instance(), nullptr);
    EXPECT_EQ(log.Count("shutting down"), 1);
}

} // namespace
} // namespace bl::test
