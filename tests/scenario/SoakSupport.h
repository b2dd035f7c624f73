#pragma once
// A headless player who does everything at random, and the checks that must hold after every frame of
// it. One SoakSession is one launch of the game on a data folder: random frame times, presses of every
// button a player can reach (through the UI's routing, and straight at the button as a press that lands
// while the fade covers it would), the action keys, Escape, stray fingers, and, in some sessions, the
// perfect bot so that levels are won and results stored. Sessions on the same folder follow each other as
// launches of the game do.
//
// Checked after every frame: every bottle is on the bar or in exactly one counter; the game state moves
// only along the state table; at most one button choreography runs, and only in play; the time scale is
// 1 outside a pause; no press starts a second screen transition; a stored best only grows and stays in
// 50..100; the unlocked index only grows and never exceeds 15. The first broken check ends the session
// with a message that names the seed, frame and time, so that the session can be replayed.

#include "app/GameWiring.h"
#include "app/SimBot.h"
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenEngine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIAutomation.h"
#include "game/ActionButtonTweenController.h"
#include "game/GameManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace bl::scenario::soak {

using game::GameManager;
using State = GameManager::GameState;

/// Seconds of wall-clock time a soak test may spend: `BL_SOAK_SECONDS` when set, else `defaultSeconds`.
inline double BudgetSeconds(double defaultSeconds) {
    if (const char* env = std::getenv("BL_SOAK_SECONDS")) {
        const double seconds = std::atof(env);
        if (seconds > 0.0) {
            return seconds;
        }
    }
    return defaultSeconds;
}

/// The edges of the state table: where each state is entered from.
inline bool LegalEdge(State from, State to) {
    static const std::set<std::pair<State, State>> edges = {
        {State::NONE, State::MENU},          // the controller's wake-up; the logbook's close at its switch
        {State::NONE, State::COUNTDOWN},     // the countdown
        {State::NONE, State::GAMEOVER},      // leaving the logbook or the end screen for a level, at the press
        {State::MENU, State::NONE},          // leaving the menu, at the switch
        {State::COUNTDOWN, State::GAME},     // the end of the countdown
        {State::GAME, State::PAUSE},         // pause
        {State::GAME, State::FINISHED},      // the rules
        {State::GAME, State::GAMEOVER},      // the rules
        {State::PAUSE, State::GAME},         // pause again, or continue
        {State::PAUSE, State::GAMEOVER},     // restart or close on the pause overlay, at the press
        {State::FINISHED, State::GAMEOVER},  // restart or close on the result overlay, at the press
        {State::FINISHED, State::NONE},      // next, at the switch
        {State::GAMEOVER, State::NONE},      // every leaving handler's switch
    };
    return edges.count({from, to}) != 0;
}

/// The handlers that change screens through the fade.
inline const std::vector<std::string>& TransitionHandlers() {
    static const std::vector<std::string> names = {
        "StartGameClicked",      "ContinueGameClicked",    "NextButtonClicked",
        "RestartButtonClicked",  "CloseButtonClicked",     "EndCloseButtonClicked",
        "LogbookClicked",        "BookCloseButtonClicked", "BookPlayOrRestartButtonClicked"};
    return names;
}

/// How one session plays.
struct SessionPlan {
    uint64_t seed = 1;
    /// Simulated seconds the session runs.
    double seconds = 60.0;
    /// Unlocked level index stored before the first session on a folder, −1 to leave the folder alone.
    int unlockBefore = -1;
    /// Calls any bound handler with any argument at any moment, not only those of shown buttons. The checks
    /// of the state table, of the time scale and of the choreography running only in play are then off: a
    /// handler called where no button offers it may break the flow by design (continue without a pause,
    /// a level started over a paused one); the counts, the store and the single choreography must hold.
    bool anyHandler = false;
    /// Plays with the perfect bot (with random skips) besides the random presses.
    bool bot = false;
    /// Presses the menu's continue in the first frame, as a player who came to play does.
    bool continueAtOnce = false;
    /// Frame time: random in [1/240, 1/3] s when true, else `steadyFrameSeconds`.
    bool randomFrames = true;
    double steadyFrameSeconds = 1.0 / 60.0;
    Resolution screen{1920, 1080};
    /// Per-frame probabilities of each kind of input.
    double pTapButton = 0.02, pPressThrough = 0.01, pKey = 0.05, pEscape = 0.005, pStrayFinger = 0.01,
           pAnyHandler = 0.0;
};

/// Draws a session plan from `seed`: calm and frantic players, with and without the bot, on screens
/// from 800×480 to 2960×1440. Most sessions are short (up to 20 s: the start, the menu, a countdown, the
/// first bottles, a quit in the middle of anything), since that is where the state bugs lie and it makes
/// for many sessions; one in forty is a calm player with the bot who came to play, long enough to finish
/// a level or two, half of them at a steady frame rate.
inline SessionPlan RandomPlan(uint64_t seed, bool anyHandler) {
    std::mt19937_64 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    static constexpr std::array<Resolution, 7> screens = {
        Resolution{1920, 1080}, Resolution{800, 480}, Resolution{1024, 768}, Resolution{1280, 720},
        Resolution{2960, 1440}, Resolution{960, 540}, Resolution{2048, 1536}};
    SessionPlan plan;
    plan.seed = seed;
    const uint64_t length = rng() % 80;
    const bool longSession = length < 2;
    if (length == 0) {
        plan.seconds = uniform(100.0, 200.0);
        plan.randomFrames = false;
        plan.steadyFrameSeconds = rng() % 4 == 0 ? 1.0 / 60.0 : 1.0 / 30.0;
    } else if (longSession) {
        plan.seconds = uniform(60.0, 200.0);
        plan.randomFrames = true;
    } else {
        plan.seconds = uniform(0.5, 20.0);
        plan.randomFrames = rng() % 8 != 0;
    }
    plan.unlockBefore = static_cast<int>(rng() % 16);
    plan.anyHandler = anyHandler;
    // A long session is a calm player with the bot, so that levels end and results are stored.
    plan.bot = longSession || rng() % 2 == 0;
    // Half the short ones start a level at once, so that they end in the countdown or in play.
    plan.continueAtOnce = longSession || rng() % 2 == 0;
    plan.screen = screens[rng() % screens.size()];
    const double frantic = longSession ? uniform(0.0, 0.002) : uniform(0.05, 1.0);
    plan.pTapButton = 0.08 * frantic;
    plan.pPressThrough = 0.04 * frantic;
    plan.pKey = 0.15 * frantic;
    plan.pEscape = 0.02 * frantic;
    plan.pStrayFinger = 0.03 * frantic;
    plan.pAnyHandler = anyHandler ? 0.05 * frantic : 0.0;
    return plan;
}

/// What a folder holds between sessions, as the game itself stored it.
struct Progress {
    std::map<std::string, int32_t> bests;
    int32_t unlocked = -1;
};

class SoakSession {
public:
    SoakSession(std::filesystem::path dataDir, SessionPlan plan) : _dataDir(std::move(dataDir)), _plan(plan) {}

    /// Plays the session; returns the first broken check, or an empty string. `progress` is what the
    /// previous session left on the folder; it is checked against what this one finds, then updated.
    std::string Play(Progress& progress) {
        Screen::SetSize(_plan.screen.width, _plan.screen.height);
        Screen::SetDisplay({_plan.screen.width, _plan.screen.height});
        Application::Reset();
        Log::SetEchoToStderr(false);
        {
            app::GameWiring game(app::GameConfig{_dataDir, true});
            _game = &game;
            if (_plan.unlockBefore >= 0 && !PlayerPrefs::Default().HasKey("UnlockedLevelIndex")) {
                PlayerPrefs::Default().SetInt("UnlockedLevelIndex", _plan.unlockBefore);
                PlayerPrefs::Default().Save();
            }
            CheckProgressKept(progress);
            Trace::Sink sink = [this](std::string_view type, const nlohmann::json& fields) { OnRecord(type, fields); };
            Trace::SetSink(&sink);
            game.engine().AddSystem(FramePhase::Input, [this] { InputPhase(); });
            game.Start(false);
            Random::InitState(static_cast<uint32_t>(_plan.seed));
            _rng.seed(_plan.seed);
            if (_plan.bot) {
                // A player who came to play lets nothing pass; the others let a few bottles go by.
                const bool calm = _plan.seconds >= 60.0;
                const int skipWine = calm ? 0 : static_cast<int>(_rng() % 4);
                const int skipWater = calm ? 0 : static_cast<int>(_rng() % 4);
                app::BotOptions bot{true, skipWine, skipWater, {}};
                _bot = std::make_unique<app::SimBot>(bot, [this](const std::string& action) { CallHandler(action, {}); });
            }
            Loop();
            Trace::SetSink(nullptr);
            if (_failure.empty()) {
                progress = StoredProgress();
            }
            _bot.reset();
            _game = nullptr;
        }
        Trace::SetSink(nullptr);
        return _failure;
    }

    long frames() const { return _frame; }
    /// Levels this session saw won and lost.
    int levelsWon() const { return _won; }
    int levelsLost() const { return _lost; }

private:
    struct Finger {
        int64_t id;
        float x, y;
        int framesLeft;
    };

    Engine& engine() { return _game->engine(); }

    void Fail(const std::string& what) {
        if (!_failure.empty()) {
            return;
        }
        std::ostringstream s;
        s << what << " (seed " << _plan.seed << ", frame " << _frame << ", t " << Time::unscaledTime()
          << " s, state " << game::GameStateName(GameManager::Instance() ? GameManager::Instance()->gameState.value()
                                                                       : State::NONE)
          << ")";
        _failure = s.str();
    }

    void CheckProgressKept(const Progress& before) {
        const Progress now = StoredProgress();
        for (const auto& [key, best] : before.bests) {
            const auto it = now.bests.find(key);
            if (it == now.bests.end() || it->second < best) {
                Fail("the stored best of " + key + " was lost between sessions");
            }
        }
        if (now.unlocked < before.unlocked) {
            Fail("the unlocked level index went back between sessions");
        }
        _bests = now.bests;
        _unlocked = now.unlocked;
    }

    static Progress StoredProgress() {
        Progress p;
        const PlayerPrefs& prefs = PlayerPrefs::Default();
        for (int i = 0; i < 16; ++i) {
            const std::string key = GameManager::LevelKey(i);
            if (prefs.HasKey(key)) {
                p.bests[key] = prefs.GetInt(key, -1);
            }
        }
        p.unlocked = prefs.GetInt("UnlockedLevelIndex", -1);
        return p;
    }

    void OnRecord(std::string_view type, const nlohmann::json& fields) {
        if (type == "state") {
            const std::string name = fields.value("value", "");
            State to = State::NONE;
            for (int s = 0; s <= 6; ++s) {
                if (name == game::GameStateName(static_cast<State>(s))) {
                    to = static_cast<State>(s);
                }
            }
            if (!_plan.anyHandler && _lastState && !LegalEdge(*_lastState, to)) {
                Fail(std::string("state ") + game::GameStateName(*_lastState) + " -> " + name +
                     " is not in the state table");
            }
            // GAMEOVER also marks leaving a level by a button; lost is GAMEOVER out of play.
            _won += to == State::FINISHED ? 1 : 0;
            _lost += to == State::GAMEOVER && _lastState == State::GAME ? 1 : 0;
            _lastState = to;
        } else if (type == "prefs" && fields.value("op", "") == "set") {
            const std::string key = fields.value("key", "");
            const nlohmann::json& value = fields["value"];
            if (key.rfind("Level_", 0) == 0 && value.is_number_integer()) {
                const int v = value.get<int>();
                const auto it = _bests.find(key);
                if (v < 50 || v > 100) {
                    Fail(key + " stored as " + std::to_string(v) + ", outside 50..100");
                } else if (it != _bests.end() && v < it->second) {
                    Fail(key + " went down from " + std::to_string(it->second) + " to " + std::to_string(v));
                }
                _bests[key] = std::max(v, it != _bests.end() ? it->second : v);
            } else if (key == "UnlockedLevelIndex" && value.is_number_integer()) {
                const int v = value.get<int>();
                if (v > 15) {
                    Fail("UnlockedLevelIndex stored as " + std::to_string(v));
                } else if (v < _unlocked) {
                    Fail("UnlockedLevelIndex went down from " + std::to_string(_unlocked) + " to " +
                         std::to_string(v));
                }
                _unlocked = std::max(_unlocked, v);
            }
        }
    }

    void CallHandler(const std::string& name, std::optional<int> arg) {
        Scene* scene = engine().activeScene();
        const Scene::Handler* handler = scene != nullptr ? scene->FindHandler(name) : nullptr;
        if (handler != nullptr) {
            (*handler)(arg);
        }
    }

    // A new scene: find its controls and wrap its transition handlers so that every press is checked.
    void Adopt(Scene& scene) {
        _scene = &scene;
        _controls.clear();
        _fadeCanvas = scene.Find("fadeCanvas");
        _buttons = nullptr;
        _container = nullptr;
        if (GameObject* controller = scene.Find("gameController")) {
            _buttons = controller->GetComponent<ActionButtonTweenController>();
        }
        if (GameObject* container = scene.Find("bottlesContainer")) {
            _container = &container->transform();
        }
        for (const auto& object : scene.objects()) {
            if (object->GetComponent<Selectable>() != nullptr) {
                _controls.push_back(object.get());
            }
        }
        for (const std::string& name : TransitionHandlers()) {
            const Scene::Handler* found = scene.FindHandler(name);
            if (found == nullptr) {
                continue;
            }
            scene.BindHandler(name, [this, name, original = *found](std::optional<int> arg) {
                CheckedTransition(name, original, arg);
            });
        }
        _wine = _buttons ? _buttons->wineSequence() : TweenHandle{};
        _water = _buttons ? _buttons->waterSequence() : TweenHandle{};
    }

    int ChoreographiesRunning() const {
        if (_buttons == nullptr) {
            return 0;
        }
        return (_buttons->wineSequence().IsActive() ? 1 : 0) + (_buttons->waterSequence().IsActive() ? 1 : 0);
    }

    // A transition is one sequence: what a handler starts is the change in running sequences, counting
    // back the choreography it stops at its press.
    void CheckedTransition(const std::string& name, const Scene::Handler& original, std::optional<int> arg) {
        TweenEngine& tweens = *TweenEngine::Current();
        const bool running = _fadeCanvas != nullptr && _fadeCanvas->activeSelf();
        const int sequencesBefore = tweens.ActiveSequenceCount();
        const int choreographyBefore = ChoreographiesRunning();
        original(arg);
        const int started =
            tweens.ActiveSequenceCount() - sequencesBefore + (choreographyBefore - ChoreographiesRunning());
        if (running && started != 0) {
            Fail(name + " started a second screen transition while one was running");
        } else if (!running && started > 1) {
            Fail(name + " started " + std::to_string(started) + " sequences");
        }
    }

    Selectable* RandomShownControl() {
        std::vector<Selectable*> shown;
        for (GameObject* object : _controls) {
            Selectable* control = object->GetComponent<Selectable>();
            if (object->activeInHierarchy() && control->enabled() && control->interactable()) {
                shown.push_back(control);
            }
        }
        if (shown.empty()) {
            return nullptr;
        }
        return shown[_rng() % shown.size()];
    }

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(_rng); }
    bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

    // Before the frame, as the platform would: keys released and pressed, fingers lifted and put down.
    void PlatformInput() {
        for (KeyCode key : _keysDown) {
            Input::ReleaseKey(key);
        }
        _keysDown.clear();
        Input::BeginFrame();
        for (auto it = _fingers.begin(); it != _fingers.end();) {
            if (--it->framesLeft <= 0) {
                Input::PushPointer({it->id, PointerPhase::Up, it->x, it->y});
                it = _fingers.erase(it);
            } else {
                ++it;
            }
        }
        if (Chance(_plan.pKey)) {
            const KeyCode key = _rng() % 2 == 0 ? KeyCode::RightArrow : KeyCode::LeftArrow;
            Input::PressKey(key);
            _keysDown.push_back(key);
        }
        if (Chance(_plan.pTapButton)) {
            // A finger on a shown control, held for a few frames; whatever lies on top takes it.
            if (Selectable* control = RandomShownControl()) {
                if (auto* rt = dynamic_cast<RectTransform*>(&control->gameObject().transform())) {
                    const nlohmann::json rect = RectSample(*rt)["rect"];
                    const float x = 0.5f * (rect[0].get<float>() + rect[2].get<float>());
                    const float y = 0.5f * (rect[1].get<float>() + rect[3].get<float>());
                    PutFinger(x, y);
                }
            }
        }
        if (Chance(_plan.pStrayFinger)) {
            PutFinger(static_cast<float>(Uniform(-20.0, _plan.screen.width + 20.0)),
                      static_cast<float>(Uniform(-20.0, _plan.screen.height + 20.0)));
        }
    }

    void PutFinger(float x, float y) {
        const int64_t id = _nextFinger++;
        Input::PushPointer({id, PointerPhase::Down, x, y});
        const int frames = static_cast<int>(_rng() % 4);
        if (frames == 0) {
            Input::PushPointer({id, PointerPhase::Up, x, y});
        } else {
            _fingers.push_back({id, x, y, frames});
        }
    }

    // In the frame's input phase, where button handlers run.
    void InputPhase() {
        if (engine().activeScene() != _scene && engine().activeScene() != nullptr) {
            Adopt(*engine().activeScene());
        }
        if (_plan.continueAtOnce && _frame == 0) {
            CallHandler("ContinueGameClicked", {});
        }
        if (Chance(_plan.pPressThrough)) {
            // A press that lands on a shown control even while the fade covers it.
            if (Selectable* control = RandomShownControl()) {
                control->Press();
            }
        }
        if (Chance(_plan.pEscape)) {
            CallHandler("PauseGame", {});
        }
        if (Chance(_plan.pAnyHandler) && _scene != nullptr && !_scene->handlers().empty()) {
            auto it = _scene->handlers().begin();
            std::advance(it, static_cast<long>(_rng() % _scene->handlers().size()));
            const std::string name = it->first;
            std::optional<int> arg;
            if (_rng() % 2 == 0) {
                arg = static_cast<int>(_rng() % 20) - 2;
            }
            CallHandler(name, arg);
        }
        if (_bot) {
            _bot->Step();
        }
    }

    void CheckFrame() {
        const GameManager* gm = GameManager::Instance();
        if (gm == nullptr) {
            return;
        }
        const State state = gm->gameState.value();
        if (gm->DrinksCount() > 0 && _container != nullptr) {
            int onBar = 0;
            for (int i = 0; i < _container->childCount(); ++i) {
                const GameObject& bottle = _container->GetChild(i)->gameObject();
                onBar += bottle.activeSelf() && !bottle.destroyed() ? 1 : 0;
            }
            if (onBar + gm->Score() + gm->MissedDrinks() != gm->DrinksCount()) {
                Fail("bottles: " + std::to_string(onBar) + " on the bar + " + std::to_string(gm->Score()) +
                     " handled + " + std::to_string(gm->MissedDrinks()) + " passed != " +
                     std::to_string(gm->DrinksCount()));
            }
        }
        if (gm->UnlockedLevelIndex() < 0 || gm->UnlockedLevelIndex() > 15) {
            Fail("unlocked level index " + std::to_string(gm->UnlockedLevelIndex()));
        }
        if (!_plan.anyHandler && state != State::PAUSE && Time::timeScale() != 1.0f) {
            Fail("time scale " + std::to_string(Time::timeScale()) + " outside a pause");
        }
        if (_buttons != nullptr) {
            const TweenHandle wine = _buttons->wineSequence();
            const TweenHandle water = _buttons->waterSequence();
            if ((wine != _wine && _wine.IsActive()) || (water != _water && _water.IsActive())) {
                Fail("a second button choreography started while one was running");
            }
            _wine = wine;
            _water = water;
            if (!_plan.anyHandler && ChoreographiesRunning() > 0 && state != State::GAME && state != State::PAUSE) {
                Fail("the button choreography runs outside play");
            }
        }
    }

    void Loop() {
        std::uniform_real_distribution<double> dt(1.0 / 240.0, 1.0 / 3.0);
        double t = 0.0;
        while (t < _plan.seconds && _failure.empty() && !Application::quitRequested()) {
            PlatformInput();
            const double frame = _plan.randomFrames ? dt(_rng) : _plan.steadyFrameSeconds;
            engine().Frame(frame);
            t += frame;
            ++_frame;
            CheckFrame();
        }
    }

    std::filesystem::path _dataDir;
    SessionPlan _plan;
    app::GameWiring* _game = nullptr;
    std::unique_ptr<app::SimBot> _bot;
    std::mt19937_64 _rng;
    long _frame = 0;
    int _won = 0;
    int _lost = 0;
    std::string _failure;
    std::optional<State> _lastState;
    std::map<std::string, int32_t> _bests;
    int32_t _unlocked = -1;
    Scene* _scene = nullptr;
    std::vector<GameObject*> _controls;
    GameObject* _fadeCanvas = nullptr;
    ActionButtonTweenController* _buttons = nullptr;
    Transform* _container = nullptr;
    TweenHandle _wine, _water;
    std::vector<KeyCode> _keysDown;
    std::vector<Finger> _fingers;
    int64_t _nextFinger = 5000;
};

/// A fresh folder for a soak, removed when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& name)
        : _path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

} // namespace bl::scenario::soak
