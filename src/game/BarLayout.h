#pragma once
// Where things stand on the bar, in world units. The bottles of a level stand at x 1, y 1.21, from z 7
// on, and slide towards smaller z at 1.5 units per second; the captain sits at z 3.25 and his wife
// further along at z 1.4.
//
// Each bottle's collider is 0.56 long along the bar, so a bottle is on an action's ray for
// 0.56 / 1.5 = 0.373 s; with bottles one cell (0.6) apart, two consecutive bottles are never on the ray
// together and the ray is clear for 0.027 s between them. The missed-bottle volume lies between the
// captain and his wife, so that a bottle the captain let pass is drunk (or counted as passed) before
// it reaches her.

#include <glm/glm.hpp>

namespace bl::game {

/// The layer of the bottles, which the actions' rays look for.
inline constexpr int kBottleLayer = 8;
/// The layer of the missed-bottle volume, which no ray looks for.
inline constexpr int kMissedVolumeLayer = 9;

/// The bottle collider, relative to the bottle's pivot at the foot of the bottle.
inline constexpr glm::vec3 kBottleColliderSize{0.3f, 0.45f, 0.56f};
inline constexpr glm::vec3 kBottleColliderCenter{0.0f, 0.22f, 0.0f};

/// The drinking and the smashing point: in front of the captain, at the height of the bottles' middle.
inline constexpr glm::vec3 kDrinkPoint{1.0f, 1.35f, 3.25f};
inline constexpr glm::vec3 kSmashPoint{1.0f, 1.35f, 3.25f};

/// The missed-bottle volume: across the bar, beyond the captain.
inline constexpr glm::vec3 kMissedVolumeCenter{1.0f, 1.35f, 2.2f};
inline constexpr glm::vec3 kMissedVolumeSize{1.2f, 1.0f, 0.2f};

} // namespace bl::game
