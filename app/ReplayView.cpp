#include "app/ReplayView.h"

#include "app/GameWiring.h"
#include "content/Scenes.h"
#include "content/UIBuild.h"
#include "engine/core/Input.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/BrowserPage.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/LevelTable.h"
#include "game/ReplayStore.h"
#include "plix/singletons/PLIXPrivacySettings.h"

#include <cstdlib>
#include <system_error>

namespace bl::app {
namespace {

constexpr glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
// Over the game and its result, under the logbook and the fade.
constexpr int kReplayOrder = 45;

// The button's label, in the language in use and following it.
void SetLabel(Scene& scene, const char* button, std::function<std::string()> label) {
    if (GameObject* text = scene.Find(std::string(button) + "Label")) {
        if (Text* t = text->GetComponent<Text>()) {
            t->SetLocalized(std::move(label));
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

GameConfig ReplayView::WatchConfig(const GameConfig& player, std::string language) const {
    GameConfig config{_dataDir, player.headless};
    config.rating = services::RatingMode::Deny;
    config.language = std::move(language);
    config.systemLanguage = player.systemLanguage;
    return config;
}

void ReplayView::Install(GameWiring& wiring) {
    game::ReplayPlayer::SetCurrent(_player.get());
    PlayerPrefs::Default().SetInt("UnlockedLevelIndex", _player->replay().levelIndex);
    // The run's folder collects nothing and is thrown away: where the game must open on the start scene
    // (the browser's clips and sprites are still on their way), it goes straight on to the game scene.
    PlayerPrefs::Default().SetBool(plix::PLIXPrivacySettings::kAcceptedKey, true);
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

void MakeReplayControls(Scene& scene) {
    using namespace content;
    GameObject& canvas = MakeCanvas(scene, "replayCanvas", kReplayOrder);
    Transform& layout = MakeFittedLayout(scene, "replayLayout", canvas.transform()).transform();
    Text& banner =
        MakeText(scene, "replayBanner", layout, Corner({0.5f, 1.0f}, {0.0f, -30.0f}, {600.0f, 110.0f}),
                 "REPLAY", 72, TextAnchor::MiddleCenter);
    banner.SetColor({1.0f, 1.0f, 1.0f, 0.85f});
    const glm::vec2 size{230.0f, 110.0f};
    MakeButton(scene, "replayPauseButton", layout, Corner({0.0f, 0.0f}, {40.0f, 30.0f}, size), "PAUSE",
               "ReplayPauseClicked", kWood);
    MakeButton(scene, "replaySpeedButton", layout, Corner({0.0f, 0.0f}, {290.0f, 30.0f}, size), "2X",
               "ReplaySpeedClicked", kWood);
    MakeButton(scene, "replayLeaveButton", layout, Corner({1.0f, 0.0f}, {-40.0f, 30.0f}, size), "LEAVE",
               "ReplayLeaveClicked", kWood);
}

void ReplayView::BuildOverlay(Scene& scene) {
    MakeReplayControls(scene);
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
        // PLAY as in playing the recording on, not as in playing a level.
        if (_paused) {
            SetLabel(*_scene, "replayPauseButton", [] { return lang::TrContext("replay", "PLAY"); });
        } else {
            SetLabel(*_scene, "replayPauseButton", [] { return lang::Tr("PAUSE"); });
        }
        const char* speed = _speed == 2 ? lang::N_("1X") : lang::N_("2X");
        SetLabel(*_scene, "replaySpeedButton", [speed] { return lang::Tr(speed); });
    }
}

bool ReplayView::RunHasEnded() const {
    if (_scene == nullptr || !_player->started()) {
        return false;
    }
    if (_player->replay().outcome == game::ReplayOutcome::None) {
        return _player->Frame() > static_cast<long>(_player->replay().endFrame);
    }
    for (const char* group : {"successButtons", "failedButtons"}) {
        if (const GameObject* buttons = _scene->Find(group);
            buttons != nullptr && buttons->activeInHierarchy()) {
            return true;
        }
    }
    return false;
}

bool ReplayView::ReadControls() {
    if (RunHasEnded() && !_paused) {
        ++_shownAfterEnd;
    }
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

namespace {

// The page's address with the run as its fragment.
std::string LinkTo(const std::vector<uint8_t>& run) {
    return platform::browser::PageAddress() + game::ReplayLinkFragment(run);
}

// A small button of the given name under `parent`, made once and shown or hidden after; `label` is the
// English key of its text.
Button& SmallButton(Scene& scene, const std::string& name, Transform& parent, const content::Place& place,
                    const char* label) {
    if (GameObject* made = scene.Find(name)) {
        return *made->GetComponent<Button>();
    }
    return content::MakeButton(scene, name, parent, place, label, "", kWood);
}

std::string PageIndex(int32_t level) {
    return "[" + std::to_string(level) + "]";
}

// A small button on a logbook page's row of PLAY, at `x` of the page's width, WATCH on its right and LINK
// on its left. The book's spine shades the right edge of a left-hand page (even levels) and the left edge
// of a right-hand one: the button on that side stands in from it, clear of the fold.
content::Place BesidePlay(int32_t level, float x) {
    constexpr float kClearOfSpine = 0.05f;
    const bool leftPage = level % 2 == 0;
    if (leftPage && x > 0.5f) {
        x -= kClearOfSpine;
    } else if (!leftPage && x < 0.5f) {
        x += kClearOfSpine;
    }
    return {{x, 0.13f}, {x, 0.13f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {160.0f, 80.0f}};
}

} // namespace

Button* LogbookWatchButton(Scene& scene, int32_t level) {
    GameObject* page = scene.Find("bookPage" + PageIndex(level));
    if (page == nullptr) {
        return nullptr;
    }
    return &SmallButton(scene, "bookPageWatchButton" + PageIndex(level), page->transform(),
                        BesidePlay(level, 0.86f), lang::N_("WATCH"));
}

Button* LogbookLinkButton(Scene& scene, int32_t level) {
    GameObject* page = scene.Find("bookPage" + PageIndex(level));
    if (page == nullptr) {
        return nullptr;
    }
    return &SmallButton(scene, "bookPageLinkButton" + PageIndex(level), page->transform(),
                        BesidePlay(level, 0.14f), lang::N_("LINK"));
}

Button* ResultLinkButton(Scene& scene) {
    GameObject* result = scene.Find("gameOverCanvas");
    if (result == nullptr) {
        return nullptr;
    }
    const content::Place place = content::Corner({0.0f, 0.0f}, {40.0f, 30.0f}, {300.0f, 100.0f});
    return &SmallButton(scene, "resultLinkButton", result->transform(), place, lang::N_("COPY LINK"));
}

void ShowLogbookReplayButtons(Scene& scene, const std::filesystem::path& dataDir,
                              const std::function<void(int32_t)>& watch) {
    game::ReplayStore store(dataDir);
    for (int32_t level = 0; level < game::kLevelCount; ++level) {
        if (scene.Find("bookPage" + PageIndex(level)) == nullptr) {
            continue;
        }
        const bool kept = store.Read(game::ReplayStore::BestFileName(level)).has_value();
        if (!kept && scene.Find("bookPageWatchButton" + PageIndex(level)) == nullptr) {
            continue;
        }
        Button& button = *LogbookWatchButton(scene, level);
        button.gameObject().SetActive(kept);
        button.onClick.Clear();
        button.onClick.Add([watch, level] { watch(level); });
        if (!platform::browser::InBrowser()) {
            continue;
        }
        Button& link = *LogbookLinkButton(scene, level);
        link.gameObject().SetActive(kept);
        link.onClick.Clear();
        link.onClick.Add([dataDir, level] {
            if (std::optional<std::vector<uint8_t>> bytes = game::ReplayStore(dataDir).BestBytes(level)) {
                platform::browser::CopyToClipboard(LinkTo(*bytes));
            }
        });
    }
}

void ShowResultLinkButton(Scene& scene, const std::vector<uint8_t>& run) {
    if (!platform::browser::InBrowser() || run.empty()) {
        return;
    }
    if (Button* link = ResultLinkButton(scene)) {
        link->onClick.Clear();
        link->onClick.Add([run] { platform::browser::CopyToClipboard(LinkTo(run)); });
    }
}

double ReplayView::BeginFrame() {
    _player->TakeActions(game::ReplayPhase::BeforeFrame);
    return _player->StepSeconds(_player->started() ? _player->Frame() + 1 : 0);
}

} // namespace bl::app
