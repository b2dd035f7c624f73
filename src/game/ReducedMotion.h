#pragma once
// The reduced-motion switch of the menu: while it is on, nothing moves the view that the player did not
// ask for. Camera shakes are skipped, the sky stands still and the result's shine does not turn; the
// depth of field always changes focus at once. Stored under "ReducedMotion"; when the store has no value
// the system's preference decides (off unless the platform reports it). Main thread only.

namespace bl::game {

inline constexpr const char* kReducedMotionKey = "ReducedMotion";

/// True while the switch is on.
bool ReducedMotion();

} // namespace bl::game
