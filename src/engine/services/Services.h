#pragma once
// The local services together: where their asynchronous work comes back to the main thread.

namespace bl::services {

/// Ends the sign-ins and initialisations of the installed services whose time has come. The wiring
/// calls it once per frame, among the platform events.
void PollDefaultServices();

} // namespace bl::services
