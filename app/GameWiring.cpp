#include "app/GameWiring.h"

#include "content/Scenes.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"

#include "engine/platform/DataFolder.h"

namespace bl::app {

GameWiring::GameWiring(const GameConfig& config) {
    Time::Reset();
    Input::Reset();
    _prefs = std::make_unique<PlayerPrefs>(config.dataDir, LoadPrefsKey(AssetDir()));
    _prefs->Load();
    PlayerPrefs::SetDefault(_prefs.get());
    _engine = std::make_unique<Engine>();
    content::RegisterScenes(*_engine);
}

GameWiring::~GameWiring() {
    _engine.reset();
    PlayerPrefs::SetDefault(nullptr);
}

void GameWiring::Start(bool fromStartScene) {
    _engine->LoadSceneNow(fromStartScene ? content::kPreloaderScene : content::kGameScene);
}

std::filesystem::path ResolveDataDir(const std::string& override) {
    if (!override.empty()) {
        return override;
    }
    return platform::DefaultDataFolder();
}

} // namespace bl::app
