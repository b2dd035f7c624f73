#pragma once
// The player's analytics consent, and the game's way to the analytics service. At wake-up it begins the
// service's initialisation; before its first frame it restores the stored choice and starts data
// collection after an opt-in. SetAnalyticsOptIn stores a new choice and starts or stops collection;
// DeleteAnalyticsData opts out and asks the service to erase what it collected.
//
// The level driver reports levels through LevelStarted and LevelEnded; the service keeps them only
// while collection runs:
//
//     if (auto* analytics = bl::plix::PLIXAnalyticsController::Instance()) analytics->LevelStarted(3);
//
// Calls return at once and report nothing back. Main thread only.

#include "engine/scene/PersistentSingleton.h"

#include <memory>
#include <string_view>

namespace bl::plix {

class PLIXAnalyticsController : public PersistentSingleton<PLIXAnalyticsController> {
public:
    static constexpr const char* kOptInKey = "USER_ANALYTICS_OPT_IN";

    /// The opt-in in memory.
    bool AnalyticsOptIn() const { return _analyticsOptIn; }
    /// Changes the opt-in in memory only: nothing is stored and collection is not touched.
    void SetAnalyticsOptInInMemory(bool optIn) { _analyticsOptIn = optIn; }
    /// Stores the choice (and saves the store); starts collection on an opt-in, stops it on a change
    /// from opted in to out.
    void SetAnalyticsOptIn(bool optIn);
    /// Opts out, then asks the service to delete the data collected for this player.
    void DeleteAnalyticsData();

    /// A level (number 1 to 16) began its play.
    void LevelStarted(int levelNumber);
    /// A level ended: outcome "finished", "busted" or "failed", and its percentage.
    void LevelEnded(int levelNumber, std::string_view outcome, int percent);

    void Awake() override;
    void Start() override;

private:
    bool _analyticsOptIn = false;
    // Expires with this component, so that a late end of the initialisation finds nobody.
    std::shared_ptr<const int> _alive = std::make_shared<const int>(0);
};

} // namespace bl::plix
