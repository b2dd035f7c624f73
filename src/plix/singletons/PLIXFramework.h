#pragma once
// Start-up of the framework: its persistent singletons are created, in this order, before the first
// scene loads, so that each has woken up (and the game services and analytics have begun their
// asynchronous work) when the start scene opens. Their start steps run in the first frame.

namespace bl::plix {

/// Creates, in this order, PLIXSettings, PLIXGraphicSettings, PLIXPrivacySettings, PLIXAnalyticsController and
/// PLIXGameServicesController. Needs a running engine.
void CreateFrameworkSingletons();

} // namespace bl::plix
