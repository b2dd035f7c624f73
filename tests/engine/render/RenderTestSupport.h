#pragma once
// A fresh engine per test and a one-object scene for the render components, which all work headless.

#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"

#include <gtest/gtest.h>
#include <memory>

namespace bl::test {

class RenderEngineTest : public ::testing::Test {
protected:
    RenderEngineTest() {
        Time::Reset();
        Input::Reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("S", [](Scene&) {});
        engine->LoadSceneNow("S");
    }
    ~RenderEngineTest() override {
        engine.reset();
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

} // namespace bl::test
