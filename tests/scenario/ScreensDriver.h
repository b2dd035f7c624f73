#pragma once
// Drives the headless game frame by frame for tests of the screens: a seeded store, handlers called by
// name, taps and keys as the platform delivers them, the perfect bot, and every trace record kept with
// its time. Unlike a `sim` run it can go on after a result shows.

#include "app/GameWiring.h"
#include "app/SimBot.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIAutomation.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace bl::scenario {

struct Record {
    double t = 0.0;
    std::string type;
    nlohmann::json fields;
};

struct DriverOptions {
    /// Writes to the store before the game scene opens.
    std::function<void(PlayerPrefs&)> seed;
    services::RatingMode rating = services::RatingMode::Allow;
    /// How the game services sign in.
    services::SignInBehaviour signIn{};
    /// The data folder, kept afterwards; empty: a new one, removed at the end.
    std::filesystem::path dataDir;
    Resolution display{1920, 1080};
    /// The screen the game lays itself out on.
    Resolution screen{1920, 1080};
    /// The game's language, as `--language` gives it; empty: the stored choice, else English.
    std::string language;
};

class ScreensDriver {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit ScreensDriver(DriverOptions options = DriverOptions())
        : _dataDir(options.dataDir), _ownsData(options.dataDir.empty()) {
        if (_ownsData) {
            _dataDir =
                std::filesystem::temp_directory_path() / ("bl-screens-" + std::to_string(getpid()) + "-" +
                                                          std::to_string(reinterpret_cast<uintptr_t>(this)));
            std::filesystem::remove_all(_dataDir);
        }
        std::filesystem::create_directories(_dataDir);
        _sink = [this](std::string_view type, nlohmann::json fields) {
            records.push_back({Time::unscaledTime(), std::string(type), std::move(fields)});
        };
        Trace::SetSink(&_sink);
        Time::SetTimeScaleObserver([](float scale) { Trace::Emit("timescale", {{"value", scale}}); });
        Screen::SetSize(options.screen.width, options.screen.height);
        Screen::SetDisplay(options.display);
        Random::InitState(1);
        app::GameConfig config{_dataDir, true, options.signIn, options.rating};
        config.language = options.language;
        _game = std::make_unique<app::GameWiring>(config);
        if (options.seed) {
            options.seed(PlayerPrefs::Default());
            PlayerPrefs::Default().Save();
        }
        _game->Start(false);
    }
    ~ScreensDriver() {
        _game.reset();
        Trace::SetSink(nullptr);
        Time::SetTimeScaleObserver(nullptr);
        Screen::SetSize(1920, 1080);
        Screen::SetDisplay({1920, 1080});
        if (_ownsData) {
            std::filesystem::remove_all(_dataDir);
        }
    }
    ScreensDriver(const ScreensDriver&) = delete;
    ScreensDriver& operator=(const ScreensDriver&) = delete;

    void Call(const std::string& handler, std::optional<int> arg = std::nullopt) {
        const Scene::Handler* h = _game->engine().activeScene()->FindHandler(handler);
        ASSERT_NE(h, nullptr) << handler;
        (*h)(arg);
    }

    /// One frame; `before` runs after the frame's input is reset, as the platform's events would.
    void Frame(const std::function<void()>& before = {}) {
        for (KeyCode key : _held) {
            Input::ReleaseKey(key);
        }
        _held.clear();
        for (const bl::Key key : _heldKeys) {
            Input::ReleaseKey(key);
        }
        _heldKeys.clear();
        Input::BeginFrame();
        for (const PointerEvent& e : _pending) {
            Input::PushPointer(e);
        }
        _pending.clear();
        if (before) {
            before();
        }
        if (_bot) {
            _bot->Step();
        }
        _game->engine().Frame(kFrame);
    }

    void RunSeconds(double seconds) {
        const long frames = std::lround(seconds / kFrame);
        for (long i = 0; i < frames; ++i) {
            Frame();
        }
    }

    /// Runs frames until `done` holds (checked after each), at most `maxSeconds`; false if it never did.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 300.0) {
        for (double t = 0.0; t < maxSeconds; t += kFrame) {
            Frame();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    /// A finger down at screen pixel (x, y) in the next frame and up in the one after.
    void Tap(float x, float y) {
        const int64_t id = ++_finger;
        Frame([&] { Input::PushPointer({id, PointerPhase::Down, x, y}); });
        _pending.push_back({id, PointerPhase::Up, x, y});
        Frame();
    }

    void Key(KeyCode key) {
        Frame([&] { Input::PressKey(key); });
        _held.push_back(key);
    }

    /// Any key or gamepad button down in the next frame, up in the one after.
    void Press(bl::Key key) {
        Frame([&] { Input::PressKey(key); });
        _heldKeys.push_back(key);
    }

    void PlayPerfectly(app::BotOptions bot = {true, 0, 0, {}}) {
        _bot = std::make_unique<app::SimBot>(bot, [this](const std::string& action) { Call(action); });
    }
    void StopBot() { _bot.reset(); }

    GameObject& Object(const std::string& name) const {
        GameObject* object = FindUIObject(name);
        EXPECT_NE(object, nullptr) << name;
        return *object;
    }
    bool Active(const std::string& name) const { return Object(name).activeInHierarchy(); }
    bool ActiveSelf(const std::string& name) const { return Object(name).activeSelf(); }
    std::string TextOf(const std::string& name) const {
        const Text* text = Object(name).GetComponent<Text>();
        EXPECT_NE(text, nullptr) << name;
        return text != nullptr ? text->text() : "";
    }

    std::vector<Record> Of(const std::string& type) const {
        std::vector<Record> out;
        for (const Record& r : records) {
            if (r.type == type) {
                out.push_back(r);
            }
        }
        return out;
    }
    /// The last record of `type`, or an empty one.
    Record Last(const std::string& type) const {
        const std::vector<Record> all = Of(type);
        return all.empty() ? Record{} : all.back();
    }
    double Now() const { return Time::unscaledTime(); }

    app::GameWiring& game() { return *_game; }
    std::vector<Record> records;

private:
    std::filesystem::path _dataDir;
    bool _ownsData;
    Trace::Sink _sink;
    std::unique_ptr<app::GameWiring> _game;
    std::unique_ptr<app::SimBot> _bot;
    std::vector<PointerEvent> _pending;
    std::vector<KeyCode> _held;
    std::vector<bl::Key> _heldKeys;
    int64_t _finger = 5000;
};

} // namespace bl::scenario
