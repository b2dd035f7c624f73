/*
 * Creates the framework's singletons by calling Instance on each class in turn. The results are
 * dropped, since the calls are made only for the creation they cause.
 */
#include "plix/singletons/PLIXFramework.h"

#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXGameServicesController.h"
#include "plix/singletons/PLIXGraphicSettings.h"
#include "plix/singletons/PLIXPrivacySettings.h"
#include "plix/singletons/PLIXSettings.h"

namespace bl::plix {

void CreateFrameworkSingletons() {
    PLIXSettings::Instance();
    PLIXGraphicSettings::Instance();
    PLIXPrivacySettings::Instance();
    PLIXAnalyticsController::Instance();
    PLIXGameServicesController::Instance();
}

} // namespace bl::plix
