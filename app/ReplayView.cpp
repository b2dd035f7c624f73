#include "app/ReplayView.h"

#include "app/GameWiring.h"
#include "content/Scenes.h"
#include "content/UIBuild.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"

#include <cstdlib>
#include <system_error>

namespace bl::app {
namespace {

constexpr glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
// Over the game and its result, under the logbook and the fade.
constexpr int kReplayOrder = 45;

void SetLabel(Scene& scene, const char* button, const char* label) {
    if (GameObject* text = scene.Find(std::string(button) + "Label")) {
        if (Text* t = text->GetComponent<Text>()) {
            t->SetText(label);
        }
    }
}

} // namespace

ReplayView::ReplayView(std::shared_ptr<const game::Replay> replay)
    : _player(std::make_unique<game::ReplayPlayer>(*replay)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bottleline-replay-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        _dataDir = pattern;
    }
}

ReplayView::~ReplayView() {
    if (game::ReplayPlayer::Current() == _player.get()) {
        game::ReplayPlayer::SetCurrent(nullptr);
    }
    if (!_dataDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(_dataDir, ec);
    }
}

void ReplayView::Install(GameWiring& wiring) {
    game::ReplayPlayer::SetCurrent(_player.get());
    PlayerPrefs::Default().SetInt("UnlockedLevelIndex", _player->replay().levelIndex);
    PlayerPrefs::Default().Save();
    Engine& engine = wiring.engine();
    engine.AddSystem(FramePhase::Input, [this, &engine] {
        Scene* scene = engine.activeScene();
        if (!_started && scene != nullptr && scene->name() == content::kGameScene) {
            _started = true;
            _scene = scene;
            BuildOverlay(*scene);
            // As `sim --replay`: the clocks of the press, then the press.
            Time::SetClocks(_player->replay().startTime, _player->replay().startUnscaledTime);
            _player->Started();
            if (const Scene::Handler* press = scene->FindHandler("ContinueGameClicked")) {
                (*press)(std::nullopt);
            }
        }
        _player->TakeActions(game::ReplayPhase::Input);
    });
}

void ReplayView::BuildOverlay(Scene& scene) {
    using namespace content;
    GameObject& canvas = MakeCanvas(scene, "replayCanvas", kReplayOrder);
    Transform& layout = MakeFittedLayout(scene, "replayLayout", canvas.transform()).transform();
    Text& banner = MakeText(scene, "replayBanner", layout, Corner({0.5f, 1.0f}, {0.0f, -30.0f}, {600.0f, 110.0f}),
                            "REPLAY", 72, TextAnchor::MiddleCenter);
    banner.SetColor({1.0f, 1.0f, 1.0f, 0.85f});
    const glm::vec2 size{230.0f, 110.0f};
    MakeButton(scene, "replayPauseButton", layout, Corner({0.0f, 0.0f}, {40.0f, 30.0f}, size), "PAUSE",
               "ReplayPauseClicked", kWood);
    MakeButton(scene, "replaySpeedButton", layout, Corner({0.0f, 0.0f}, {290.0f, 30.0f}, size), "2X",
               "ReplaySpeedClicked", kWood);
    MakeButton(scene, "replayLeaveButton", layout, Corner({1.0f, 0.0f}, {-40.0f, 30.0f}, size), "LEAVE",
               "ReplayLeaveClicked", kWood);
    scene.BindHandler("ReplayPauseClicked", [this](std::optional<int>) {
        _paused = !_paused;
        ShowLabels();
    });
    scene.BindHandler("ReplaySpeedClicked", [this](std::optional<int>) {
        _speed = _speed == 1 ? 2 : 1;
        ShowLabels();
    });
    scene.BindHandler("ReplayLeaveClicked", [this](std::optional<int>) { _leave = true; });
}

void ReplayView::ShowLabels() {
    if (_scene != nullptr) {
        SetLabel(*_scene, "replayPauseButton", _paused ? "PLAY" : "PAUSE");
        SetLabel(*_scene, "replaySpeedButton", _speed == 2 ? "1X" : "2X");
    }
}

bool ReplayView::ReadControls() {
    if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Back)) {
        _leave = true;
    }
    if (Input::GetKeyDown(KeyCode::Space)) {
        _paused = !_paused;
        ShowLabels();
    } else if (_paused) {
        // While paused no frame runs to press a button: a tap anywhere plays on.
        for (const PointerEvent& e : Input::PointerEvents()) {
            if (e.phase == PointerPhase::Down) {
                _paused = false;
                ShowLabels();
                break;
            }
        }
    }
    if (Input::GetKeyDown(Key::Keyboard('2'))) {
        _speed = _speed == 1 ? 2 : 1;
        ShowLabels();
    }
    return !_leave;
}

double ReplayView::BeginFrame() {
    _player->TakeActions(game::ReplayPhase::BeforeFrame);
    return _player->StepSeconds(_player->started() ? _player->Frame() + 1 : 0);
}

} // namespace bl::app
