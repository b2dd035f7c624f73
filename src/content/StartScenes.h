#pragma once
// The start scene "Preloader" and the privacy-policy scene, and the few canvas pieces they share.

#include <glm/glm.hpp>
#include <string>

namespace bl {
class GameObject;
class Image;
class Scene;
class Text;
class Transform;
} // namespace bl

namespace bl::content {

/// The two start scenes, by their names in Scenes.h.
void BuildPreloaderScene(Scene& scene);
void BuildPrivacyScene(Scene& scene);

/// The full privacy policy shipped with the game, as a file:// URL of the asset folder.
std::string PrivacyPolicyURL();

namespace start_ui {

/// A screen canvas at the scene's root.
GameObject& CreateCanvas(Scene& scene, const char* name, int sortOrder);
/// A UI object stretched over its parent's rectangle.
GameObject& CreateStretched(Scene& scene, const char* name, Transform& parent);
/// A UI object of a fixed size, its centre at (x, y) fractions of the parent's rectangle.
GameObject& CreatePlaced(Scene& scene, const char* name, Transform& parent, glm::vec2 at, glm::vec2 size);
/// A full-screen overlay of `color` that lets presses through.
Image& AddOverlay(Scene& scene, const char* name, Transform& parent, glm::vec4 color);
Text& AddText(GameObject& object, std::string text, int fontSize, bool bold = false);

} // namespace start_ui

} // namespace bl::content
