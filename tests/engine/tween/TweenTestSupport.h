#pragma once
// A tween engine on a fake clock, with a scene for transform targets.

#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RectTransform.h"
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace bl::test {

class TweenTest : public ::testing::Test {
protected:
    TweenTest() {
        Time::Reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("S", [](Scene&) {});
        engine->LoadSceneNow("S");
        tweens = std::make_unique<TweenEngine>();
    }
    ~TweenTest() override {
        tweens.reset();
        engine.reset();
    }

    GameObject& Object(const char* name = "target") { return engine->activeScene()->CreateObject(name); }
    RectTransform& UIObject(const char* name = "element") {
        return static_cast<RectTransform&>(engine->activeScene()->CreateUIObject(name).transform());
    }
    /// Advances the fake clock in frames of `frame` seconds until `seconds` have passed.
    void Run(double seconds, double frame = 1.0 / 60.0) {
        const long frames = static_cast<long>(seconds / frame + 0.5);
        for (long i = 0; i < frames; ++i) {
            tweens->Advance(frame);
        }
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<TweenEngine> tweens;
    float value = 0.0f;
    std::vector<std::string> log;
};

/// A custom float step on the fixture's `value`.
#define BL_VALUE_TWEEN(end, seconds)                                                                         \
    Tweens::Float([this] { return value; }, [this](float v) { value = v; }, (end), (seconds))

} // namespace bl::test
