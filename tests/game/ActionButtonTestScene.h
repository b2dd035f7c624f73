#pragma once
// A live game-like scene for the action buttons: a screen canvas with the two buttons (hidden, as the
// scene supplies them) and an ActionButtonTweenController wired to them, with the UI system and the tween
// engine installed. Time advances through real frames, so the loops run exactly as in the game.

#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RectTransform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UISystem.h"
#include "game/ActionButtonTweenController.h"

#include <gtest/gtest.h>
#include <memory>

namespace bl::test {

class ActionButtonScene : public ::testing::Test {
public:
    ActionButtonScene() {
        Time::Reset();
        Input::Reset();
        engine = std::make_unique<Engine>();
        InstallUI(*engine);
        InstallTweens(*engine);
        engine->RegisterScene("game", [](Scene& scene) {
            GameObject& canvas = scene.CreateUIObject("actionButtonsCanvas");
            canvas.AddComponent<Canvas>();
            RectTransform* buttons[2] = {};
            const char* names[2] = {"wineActionButton", "waterActionButton"};
            for (int i = 0; i < 2; ++i) {
                GameObject& object = scene.CreateUIObject(names[i], &canvas.transform());
                auto& rt = static_cast<RectTransform&>(object.transform());
                rt.SetSizeDelta({300.0f, 300.0f});
                object.AddComponent<Image>();
                object.AddComponent<Button>().SetActOnPressDown(true);
                object.SetActive(false);
                buttons[i] = &rt;
            }
            auto& component =
                scene.CreateObject("actionButtonTweenController").AddComponent<ActionButtonTweenController>();
            component.wineActionButton = buttons[0];
            component.waterActionButton = buttons[1];
        });
    }
    ~ActionButtonScene() override {
        engine.reset();
        Input::Reset();
        Time::Reset();
        Screen::SetSize(1920, 1080);
    }

    /// Opens the scene on a screen of width × height pixels.
    void Open(int width, int height) {
        Screen::SetSize(width, height);
        engine->LoadSceneNow("game");
        controller = engine->FindObjectOfType<ActionButtonTweenController>();
        ASSERT_NE(controller, nullptr);
        wine = controller->wineActionButton;
        water = controller->waterActionButton;
    }

    /// Starts the level's choreography and notes the moment, outside a frame as the countdown's last step
    /// would be in a frame's tween phase.
    void Start(int level) {
        controller->StartSequencesForLevel(level);
        startedAt = Time::time();
    }

    /// Seconds of scaled time since Start.
    double Elapsed() const { return Time::time() - startedAt; }

    void Frame(double seconds) {
        Input::BeginFrame();
        engine->Frame(seconds);
    }

    /// Runs frames of at most `step` seconds until `seconds` have passed since Start, the last frame
    /// landing on that moment.
    void AdvanceTo(double seconds, double step = 1.0 / 60.0) {
        while (seconds - Elapsed() > 1e-9) {
            Frame(std::min(step, seconds - Elapsed()));
        }
    }

    static Rect ScreenRectOf(const RectTransform* rt) { return ScreenRect(*rt); }

    std::unique_ptr<Engine> engine;
    ActionButtonTweenController* controller = nullptr;
    RectTransform* wine = nullptr;
    RectTransform* water = nullptr;
    double startedAt = 0.0;
};

} // namespace bl::test
