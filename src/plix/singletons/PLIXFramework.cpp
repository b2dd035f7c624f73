#include "plix/singletons/PLIXFramework.h"

#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXGameServicesController.h"
#include "plix/singletons/PLIXGraphicSettings.h"
#include "plix/singletons/PLIXPrivacySettings.h"

namespace bl::plix {

void CreateFrameworkSingletons() {
    PLIXGraphicSettings::Instance();
    PLIXPrivacySettings::Instance();
    PLIXAnalyticsController::Instance();
    PLIXGameServicesController::Instance();
}

} // namespace bl::plix
