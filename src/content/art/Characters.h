#pragma once
// Dresses the captain, his wife and the bartender: the body on each character's root, the moving
// pieces on the parts the animations move.

namespace bl {
class Scene;
}

namespace bl::content {
struct GameWorld;
}

namespace bl::content::art {

void DressCharacters(Scene& scene, const GameWorld& world);

} // namespace bl::content::art
