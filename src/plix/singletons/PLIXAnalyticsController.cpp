/*
 * Ties the stored analytics consent to the analytics service. Awake begins the service's
 * initialisation, Start restores the stored choice, and SetAnalyticsOptIn later changes memory,
 * preferences and collection together. The level methods pass their events on without checking the
 * opt-in themselves.
 */
#include "plix/singletons/PLIXAnalyticsController.h"

#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/AnalyticsService.h"

#include <string>

namespace bl::plix {

using services::AnalyticsInitState;
using services::AnalyticsService;

void PLIXAnalyticsController::Awake() {
    // An instance that is not registered stops here and does not touch the service.
    if (!RegisterInstance()) {
        return;
    }
    AnalyticsService& service = AnalyticsService::Default();
    if (service.State() == AnalyticsInitState::NotInitialized) {
        service.BeginInitialize(
            [](bool succeeded, std::string_view error) {
                if (!succeeded) {
                    Log::Error("PLIXAnalyticsController: the analytics service failed to initialise: " +
                               std::string(error));
                }
            },
            _alive);
    }
}

void PLIXAnalyticsController::Start() {
    PlayerPrefs& prefs = PlayerPrefs::Default();
    // Without a stored choice the opt-in stays as it is in memory and collection is not started.
    if (!prefs.HasKey(kOptInKey)) {
        return;
    }
    _analyticsOptIn = prefs.GetBool(kOptInKey, false);
    if (_analyticsOptIn) {
        AnalyticsService::Default().StartDataCollection();
    }
}

void PLIXAnalyticsController::SetAnalyticsOptIn(bool optIn) {
    // The old value must be taken before it is overwritten, because the stop below depends on it.
    const bool wasOptedIn = _analyticsOptIn;
    _analyticsOptIn = optIn;
    PlayerPrefs::Default().SetBool(kOptInKey, optIn);
    PlayerPrefs::Default().Save();
    if (optIn) {
        AnalyticsService::Default().StartDataCollection();
    } else if (wasOptedIn) {
        AnalyticsService::Default().StopDataCollection();
    }
}

void PLIXAnalyticsController::DeleteAnalyticsData() {
    // Opting out comes first, so collection running under the opt-in is told to stop before the
    // deletion is requested.
    SetAnalyticsOptIn(false);
    AnalyticsService::Default().RequestDataDeletion();
}

void PLIXAnalyticsController::LevelStarted(int levelNumber) {
    AnalyticsService::Default().RecordEvent("levelStart", {{"level", levelNumber}});
}

void PLIXAnalyticsController::LevelEnded(int levelNumber, std::string_view outcome, int percent) {
    AnalyticsService::Default().RecordEvent("levelEnd",
                                            {{"level", levelNumber}, {"outcome", outcome}, {"percent", percent}});
}

} // namespace bl::plix
