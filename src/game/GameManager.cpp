/*
 * Loads the saved progress at wake-up, guards later changes to it, and reports state changes and
 * events to the trace. Awake reads the two level indexes from PlayerPrefs into members, so it has
 * to run before the setters: SetCurrentLevelIndex compares with the unlocked member. The index
 * setters write the store, save it, and only then update their member. Best scores have no member;
 * SetScore and GetScore go to the store each time.
 */
#include "game/GameManager.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>

namespace bl::game {
namespace {

// The index of the last of the sixteen rows in LevelTable.h, so it has to change together with
// kLevelCount. The warning below spells out 0..15 by hand.
constexpr int32_t kLastLevelIndex = 15;

// A stored level index outside 0..15 would reach the level table out of range; bring it back in and
// write it back, so that later increases compare against a sane value.
int32_t LoadLevelIndex(PlayerPrefs& prefs, const char* key) {
    const int32_t stored = prefs.GetInt(key, 0);
    const int32_t clamped = std::clamp(stored, 0, kLastLevelIndex);
    if (clamped != stored) {
        Log::Warning(std::string("GameManager: stored ") + key + " " + std::to_string(stored) +
                     " is outside 0..15; using " + std::to_string(clamped));
        prefs.SetInt(key, clamped);
        prefs.Save();
    }
    return clamped;
}

} // namespace

const char* GameStateName(GameManager::GameState state) {
    switch (state) {
    case GameManager::GameState::NONE: return "NONE";
    case GameManager::GameState::MENU: return "MENU";
    case GameManager::GameState::COUNTDOWN: return "COUNTDOWN";
    case GameManager::GameState::GAME: return "GAME";
    case GameManager::GameState::PAUSE: return "PAUSE";
    case GameManager::GameState::GAMEOVER: return "GAMEOVER";
    case GameManager::GameState::FINISHED: return "FINISHED";
    }
    return "NONE";
}

GameManager::StateField& GameManager::StateField::operator=(GameState state) {
    const bool changed = state != _state;
    _state = state;
    // Setting PAUSE twice writes one record. The new value is already in place when the record
    // goes out.
    if (changed && Trace::Enabled()) {
        Trace::Emit("state", {{"value", GameStateName(state)}});
    }
    return *this;
}

void GameManager::Raise(Event<>& event, const char* name) {
    // The record is written before the handlers run, so whatever they trace in turn follows it.
    if (Trace::Enabled()) {
        Trace::Emit("event", {{"name", name}});
    }
    event.Raise();
}

void GameManager::Awake() {
    // An object that is not registered stops here and touches neither the store nor its members.
    if (!RegisterInstance()) {
        return;
    }
    PlayerPrefs& prefs = PlayerPrefs::Default();
    // Only a missing key gets the default; a stored false stays false.
    if (!prefs.HasKey("Music")) {
        prefs.SetBool("Music", true);
    }
    if (!prefs.HasKey("Audio")) {
        prefs.SetBool("Audio", true);
    }
    gameState = GameState::NONE;
    if (prefs.HasKey("UnlockedLevelIndex")) {
        _unlockedLevelIndex = LoadLevelIndex(prefs, "UnlockedLevelIndex");
    } else {
        prefs.SetInt("UnlockedLevelIndex", 0);
        prefs.Save();
        _currentLevelIndex = 0;
        _unlockedLevelIndex = 0;
    }
    // Without this key the current index stays 0, the first level.
    if (prefs.HasKey("CurrentLevelIndex")) {
        _currentLevelIndex = LoadLevelIndex(prefs, "CurrentLevelIndex");
    }
}

void GameManager::SetCurrentLevelIndex(int32_t levelIndex) {
    // With 3 unlocked, 0 to 3 can be chosen and 4 is ignored.
    if (_unlockedLevelIndex < levelIndex) {
        return;
    }
    // Below 0 would leave the level table too; the callers never ask for it.
    if (levelIndex < 0) {
        return;
    }
    PlayerPrefs& prefs = PlayerPrefs::Default();
    prefs.SetInt("CurrentLevelIndex", levelIndex);
    prefs.Save();
    _currentLevelIndex = levelIndex;
}

void GameManager::SetUnlockedLevelIndex(int32_t levelIndex) {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    const int32_t stored = prefs.GetInt("UnlockedLevelIndex", 0);
    // Progress only goes up: with 5 stored, 3 and 5 change nothing, 6 is stored and 16 is refused.
    if (levelIndex > kLastLevelIndex || stored >= levelIndex) {
        return;
    }
    prefs.SetInt("UnlockedLevelIndex", levelIndex);
    prefs.Save();
    _unlockedLevelIndex = levelIndex;
}

void GameManager::SetScore(std::string_view level, int32_t score) {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    if (prefs.HasKey(level)) {
        if (prefs.GetInt(level, 0) < score) {
            prefs.SetInt(level, score);
        }
    } else if (score >= 50) {
        prefs.SetInt(level, score);
    }
    prefs.Save();
}

int32_t GameManager::GetScore(std::string_view level) const {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    return prefs.HasKey(level) ? prefs.GetInt(level, -1) : -1;
}

} // namespace bl::game
