#pragma once
// The game state: what the rules of a level read and change. The state (NONE, MENU, COUNTDOWN, GAME,
// PAUSE, GAMEOVER, FINISHED), the counters of the level being played, the two timers of the miss-and-block
// rule, the current and unlocked level indexes, and the eight events through which the actions, the
// missed-bottle volume and the per-frame rules report what has just happened. It also owns the saved
// progress: the level indexes and every level's best percentage.
//
// A persistent singleton, created on first access (GameManager::Instance()). Nothing here runs by itself
// after its wake-up; callers change it. Main thread only.

#include "engine/core/Event.h"
#include "engine/scene/PersistentSingleton.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bl::game {

class GameManager : public PersistentSingleton<GameManager> {
public:
    enum class GameState : int32_t { NONE = 0, MENU = 1, COUNTDOWN = 2, GAME = 3, PAUSE = 4, GAMEOVER = 5, FINISHED = 6 };

    /// The state as a field that reports each change to the trace.
    class StateField {
    public:
        StateField& operator=(GameState state);
        operator GameState() const { return _state; } // NOLINT: reads as the plain field
        GameState value() const { return _state; }

    private:
        GameState _state = GameState::NONE;
    };

    using OnScore = Event<>;
    using OnDrink = Event<>;
    using OnSmash = Event<>;
    using OnMiss = Event<>;
    using OnWifeDrinks = Event<>;
    using OnBusted = Event<>;
    using OnFailed = Event<>;
    using OnFinished = Event<>;

    static inline OnScore onScore;
    static inline OnDrink onDrink;
    static inline OnSmash onSmash;
    static inline OnMiss onMiss;
    static inline OnWifeDrinks onWifeDrinks;
    static inline OnBusted onBusted;
    static inline OnFailed onFailed;
    static inline OnFinished onFinished;

    /// Raises `event` after writing an `event` record named `name` to the trace.
    static void Raise(Event<>& event, const char* name);

    StateField gameState;

    int32_t Score() const { return _score; }
    void SetScore(int32_t v) { _score = v; }
    int32_t DrinksCount() const { return _drinksCount; }
    void SetDrinksCount(int32_t v) { _drinksCount = v; }
    int32_t DrinksToComplete() const { return _drinksToComplete; }
    void SetDrinksToComplete(int32_t v) { _drinksToComplete = v; }
    int32_t MissedDrinks() const { return _missedDrinks; }
    void SetMissedDrinks(int32_t v) { _missedDrinks = v; }
    int32_t WaterDrank() const { return _waterDrank; }
    void SetWaterDrank(int32_t v) { _waterDrank = v; }
    bool Missed() const { return _missed; }
    void SetMissed(bool v) { _missed = v; }
    int32_t MissedCount() const { return _missedCount; }
    void SetMissedCount(int32_t v) { _missedCount = v; }
    bool OneMissed() const { return _oneMissed; }
    void SetOneMissed(bool v) { _oneMissed = v; }
    /// Seconds left in the window that follows a first miss.
    float OneMissedTime() const { return _oneMissedTime; }
    void SetOneMissedTime(float v) { _oneMissedTime = v; }
    bool Blocked() const { return _blocked; }
    void SetBlocked(bool v) { _blocked = v; }
    /// Seconds of scaled time left in the block; at or below 0 the actions are free again.
    float BlockedTime() const { return _blockedTime; }
    void SetBlockedTime(float v) { _blockedTime = v; }

    /// The highest level index the player may start, 0 to 15.
    int32_t UnlockedLevelIndex() const { return _unlockedLevelIndex; }
    /// The level index chosen or being played, 0 to 15.
    int32_t CurrentLevelIndex() const { return _currentLevelIndex; }

    /// Chooses a level; ignored when it is above the unlocked index. Stores and saves it.
    void SetCurrentLevelIndex(int32_t levelIndex);
    /// Unlocks up to `levelIndex` when it is above the stored index and at most 15. Stores and saves.
    void SetUnlockedLevelIndex(int32_t levelIndex);
    /// Stores `score` under the level's key when it beats the stored best (or, first time, is 50 or
    /// more); saves the store in every case.
    void SetScore(std::string_view level, int32_t score);
    /// The stored best under the level's key, or −1.
    int32_t GetScore(std::string_view level) const;

    /// "Level_" followed by the level number (index + 1).
    static std::string LevelKey(int32_t levelIndex) { return "Level_" + std::to_string(levelIndex + 1); }

    void Awake() override;

private:
    int32_t _score = 0;
    int32_t _drinksCount = 0;
    int32_t _drinksToComplete = 0;
    int32_t _missedDrinks = 0;
    int32_t _waterDrank = 0;
    bool _missed = false;
    int32_t _missedCount = 0;
    bool _oneMissed = false;
    float _oneMissedTime = 1.0f;
    bool _blocked = false;
    float _blockedTime = 3.0f;
    int32_t _unlockedLevelIndex = 0;
    int32_t _currentLevelIndex = 0;
};

/// The state's name as the trace writes it (NONE, MENU, ...).
const char* GameStateName(GameManager::GameState state);

} // namespace bl::game
