/*
 * Polls the analytics service first and the game-services client second, whichever instances
 * Default() gives.
 */
#include "engine/services/Services.h"

#include "engine/services/AnalyticsService.h"
#include "engine/services/GameServicesClient.h"

namespace bl::services {

void PollDefaultServices() {
    AnalyticsService::Default().Poll();
    GameServicesClient::Default().Poll();
}

} // namespace bl::services
