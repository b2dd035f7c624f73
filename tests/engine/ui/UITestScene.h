#pragma once
// A live, empty scene with the UI system installed and a 1920 × 1080 screen, and helpers to build canvases
// and controls in it and to run frames with pointer events.

#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UISystem.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace bl::test {

class UITestScene : public ::testing::Test {
public:
    UITestScene() {
        Time::Reset();
        Input::Reset();
        Screen::SetSize(1920, 1080);
        engine.RegisterScene("ui", [](Scene&) {});
        engine.LoadSceneNow("ui");
        ui = &InstallUI(engine);
    }
    ~UITestScene() override {
        Trace::SetSink(nullptr);
        Input::Reset();
        Time::Reset();
        Screen::SetSize(1920, 1080);
    }

    Scene& scene() { return *engine.activeScene(); }

    static RectTransform& Rt(GameObject& object) { return static_cast<RectTransform&>(object.transform()); }

    Canvas& MakeCanvas(const std::string& name, int sortOrder = 0) {
        Canvas& canvas = scene().CreateUIObject(name).AddComponent<Canvas>();
        canvas.SetSortOrder(sortOrder);
        return canvas;
    }

    /// A UI object whose rectangle is (x, y)–(x + w, y + h) inside its parent's, anchored at the bottom-left.
    GameObject& MakeBox(const std::string& name, Component& parent, float x, float y, float w, float h) {
        return MakeBox(name, parent.transform(), x, y, w, h);
    }
    GameObject& MakeBox(const std::string& name, Transform& parent, float x, float y, float w, float h) {
        GameObject& object = scene().CreateUIObject(name, &parent);
        RectTransform& rt = Rt(object);
        rt.SetAnchors(glm::vec2(0.0f), glm::vec2(0.0f));
        rt.SetPivot(glm::vec2(0.0f));
        rt.SetAnchoredPosition(glm::vec2(x, y));
        rt.SetSizeDelta(glm::vec2(w, h));
        return object;
    }

    /// A button with an image at (x, y)–(x + w, y + h), counting its clicks.
    Button& MakeButton(const std::string& name, Component& parent, float x, float y, float w, float h,
                       int* clicks) {
        GameObject& object = MakeBox(name, parent, x, y, w, h);
        object.AddComponent<Image>();
        Button& button = object.AddComponent<Button>();
        if (clicks != nullptr) {
            button.onClick.Add([clicks] { ++*clicks; });
        }
        return button;
    }

    /// One frame of 1/60 s with these pointer events.
    void Frame(std::initializer_list<PointerEvent> events = {}, double seconds = 1.0 / 60.0) {
        Input::BeginFrame();
        for (const PointerEvent& e : events) {
            Input::PushPointer(e);
        }
        engine.Frame(seconds);
    }

    static PointerEvent Down(int64_t id, float x, float y) { return {id, PointerPhase::Down, x, y}; }
    static PointerEvent Move(int64_t id, float x, float y) { return {id, PointerPhase::Move, x, y}; }
    static PointerEvent Up(int64_t id, float x, float y) { return {id, PointerPhase::Up, x, y}; }
    static PointerEvent Cancel(int64_t id) { return {id, PointerPhase::Cancel, 0.0f, 0.0f}; }

    Engine engine;
    UISystem* ui = nullptr;
};

/// Collects trace records of one type while it lives.
class TraceRecorder {
public:
    explicit TraceRecorder(std::string type)
        : _type(std::move(type)), _sink([this](std::string_view t, nlohmann::json fields) {
              if (t == _type) {
                  records.push_back(std::move(fields));
              }
          }) {
        Trace::SetSink(&_sink);
    }
    ~TraceRecorder() { Trace::SetSink(nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<nlohmann::json> records;

private:
    std::string _type;
    Trace::Sink _sink;
};

} // namespace bl::test
