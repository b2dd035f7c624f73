#pragma once
// The look of the game scene, all of it made by our own code: the bar, the back wall with its shelves,
// the lights and the sky; the bottles; the captain, his wife and the bartender, dressed part by part so
// that the animations that move their parts move the art; the menu's scenery; the particle effects of a
// drink and a smash; the sprites of the canvases (Sprites.h) put on them.
//
//     const art::WorldArt dressed = art::DressWorld(scene, world);   // once, after BuildGameWorld
//     art::DressBottle(scene, bottle, art::BottleKind::Wine);        // in the bottle templates
//     art::DressScreens(scene, screens);                             // once, after the canvases

namespace bl {
class GameObject;
class ParticleSystem;
class Scene;
} // namespace bl

namespace bl::content {
struct GameScreens;
struct GameWorld;
} // namespace bl::content

namespace bl::content::art {

enum class BottleKind { Wine, Water };

/// Gives a bottle (its object's pivot at the bottle's foot) its glass, closure and label as children.
/// Wine: a tall dark bottle with a long neck, a cork and a cream label. Water: a short round bottle of
/// clear blue glass with a blue screw cap. Both stay inside the bottle collider.
void DressBottle(Scene& scene, GameObject& bottle, BottleKind kind);

/// The objects of the world's art that the game's components play.
struct WorldArt {
    /// "hitParticle": a splash of wine at the drinking point.
    ParticleSystem* hitParticle = nullptr;
    /// "smashParticle": glass shards and a spray of water at the smashing point.
    ParticleSystem* smashParticle = nullptr;
};

/// Builds the bar, the walls, the lights, the sky and the menu scenery (under `worldObjects`), and
/// dresses the characters' parts and the opening animation's two bottles. Sets the scene's sky,
/// ambient light and fog.
WorldArt DressWorld(Scene& scene, const GameWorld& world);

/// Puts the painted sprites (Sprites.h) on the canvases: the action and pause buttons, every other
/// button as a plank in its colour, the result overlay's paper, shine and images, the end screen.
void DressScreens(Scene& scene, const GameScreens& screens);

/// Dresses what the scene builds after its main screens (the option panels, the rating prompt, the
/// logbook, the services' screens) and makes every plain button left on any canvas a plank.
void DressLateScreens(Scene& scene);

} // namespace bl::content::art
