#pragma once
// Plays one level of the real game scene with the perfect bot, frame by frame, with a hook before every
// frame where a test injects its fault, and checks after every frame that every bottle is on the bar or in
// exactly one counter.

#include "app/GameWiring.h"
#include "app/SimBot.h"
#include "engine/core/Random.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "game/GameManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace bl::reliability {

using game::GameManager;
using State = GameManager::GameState;

/// A fresh folder, removed when it goes.
class Folder {
public:
    explicit Folder(const std::string& name)
        : _path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(_path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

struct LevelResult {
    State state = State::NONE;
    long frames = 0;
    /// The first frame at which the bottles did not add up, or −1.
    long badAccountingFrame = -1;
};

inline void CallHandler(app::GameWiring& game, const std::string& name, std::optional<int> arg = {}) {
    const Scene::Handler* handler = game.engine().activeScene()->FindHandler(name);
    ASSERT_NE(handler, nullptr) << name;
    (*handler)(arg);
}

/// Opens the game scene with `level` (1..16) unlocked and starts it from the menu's continue.
inline void OpenAtLevel(app::GameWiring& game, int level) {
    if (PlayerPrefs::Default().GetInt("UnlockedLevelIndex", 0) < level - 1) {
        PlayerPrefs::Default().SetInt("UnlockedLevelIndex", level - 1);
        PlayerPrefs::Default().Save();
    }
    game.Start(false);
    Random::InitState(7);
    CallHandler(game, "ContinueGameClicked");
}

/// Frames of `dt(frame)` seconds with the bot playing, `before(frame)` called before each, until the level
/// ends or `maxFrames` have run.
inline LevelResult PlayLevel(app::GameWiring& game, const std::function<double(long)>& dt,
                             const std::function<void(long)>& before = {}, long maxFrames = 20000) {
    app::SimBot bot({true, 0, 0, {}}, [&game](const std::string& action) { CallHandler(game, action); });
    LevelResult result;
    for (long frame = 0; frame < maxFrames; ++frame) {
        if (before) {
            before(frame);
        }
        bot.Step();
        game.engine().Frame(dt(frame));
        result.frames = frame + 1;
        const GameManager& gm = *GameManager::Instance();
        result.state = gm.gameState.value();
        if (GameObject* container = game.engine().activeScene()->Find("bottlesContainer");
            container != nullptr && gm.DrinksCount() > 0) {
            int onBar = 0;
            for (int i = 0; i < container->transform().childCount(); ++i) {
                onBar += container->transform().GetChild(i)->gameObject().activeSelf() ? 1 : 0;
            }
            if (onBar + gm.Score() + gm.MissedDrinks() != gm.DrinksCount() && result.badAccountingFrame < 0) {
                result.badAccountingFrame = frame;
            }
        }
        if (result.state == State::FINISHED || result.state == State::GAMEOVER) {
            break;
        }
    }
    return result;
}

inline bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// The first object of the active scene whose place in the world is not a number, or an empty string.
inline std::string FirstNonFinitePlace(Scene& scene) {
    for (const auto& object : scene.objects()) {
        if (!Finite(object->transform().localToWorldMatrix())) {
            return object->name();
        }
        if (const auto* rect = dynamic_cast<const RectTransform*>(&object->transform())) {
            const Rect r = rect->rect();
            if (!std::isfinite(r.size.x) || !std::isfinite(r.size.y)) {
                return object->name();
            }
        }
    }
    return "";
}

inline double Fixed60(long) { return 1.0 / 60.0; }

/// Runs `frames` frames of 1/60 s with nobody playing.
inline void RunFrames(app::GameWiring& game, long frames) {
    for (long i = 0; i < frames; ++i) {
        game.engine().Frame(1.0 / 60.0);
    }
}

} // namespace bl::reliability
