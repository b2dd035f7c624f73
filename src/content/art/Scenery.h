#pragma once
// The menu's scenery: props along the bar where the menu camera looks, all under `worldObjects`, which
// the game shows only with the menu.

namespace bl {
class GameObject;
class Scene;
} // namespace bl

namespace bl::content::art {

void BuildMenuScenery(Scene& scene, GameObject& worldObjects);

} // namespace bl::content::art
