#pragma once
// A fresh engine per test, and a component that writes its lifecycle to a shared journal.

#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace bl::test {

using Journal = std::vector<std::string>;

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        Time::Reset();
        Input::Reset();
        Random::InitState(1);
        engine = std::make_unique<Engine>();
    }
    ~EngineTest() override {
        engine.reset();
        Time::Reset();
    }
    void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(dt);
        }
    }
    // Declared before the engine: components may still write to it while the engine shuts down.
    Journal j;
    std::unique_ptr<Engine> engine;
};

class Recorder : public Component {
public:
    Recorder(Journal& journal, std::string id) : _journal(journal), _id(std::move(id)) {}
    void Awake() override { _journal.push_back(_id + ".Awake"); }
    void OnEnable() override { _journal.push_back(_id + ".OnEnable"); }
    void Start() override { _journal.push_back(_id + ".Start"); }
    void Update() override {
        _journal.push_back(_id + ".Update");
        if (onUpdate) {
            onUpdate();
        }
    }
    void OnDisable() override { _journal.push_back(_id + ".OnDisable"); }
    void OnDestroy() override { _journal.push_back(_id + ".OnDestroy"); }

    std::function<void()> onUpdate;

private:
    Journal& _journal;
    std::string _id;
};

} // namespace bl::test
