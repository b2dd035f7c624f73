/*
 * Builds an object with one transform, plain or rectangular, and reports activation changes and
 * new components to the current Engine, which does the follow-up work.
 */
#include "engine/scene/GameObject.h"

#include "engine/core/Trace.h"
#include "engine/scene/Engine.h"
#include "engine/scene/RectTransform.h"

namespace bl {

GameObject::GameObject(Scene& scene, std::string name, bool rectTransform)
    : _scene(&scene), _name(std::move(name)), _life(std::make_shared<const char>('\0')) {
    if (rectTransform) {
        _transform = std::make_unique<RectTransform>(*this);
    } else {
        _transform = std::make_unique<Transform>(*this);
    }
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) {
        return;
    }
    _activeSelf = active;
    if (Trace::Enabled() && _scene->live()) {
        Trace::Emit("active", {{"object", _name}, {"value", active}});
    }
    Engine::Current().OnActiveChanged(*this);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // The owner pointer and the list entry are both set before the engine is told, so an Awake run
    // from that call can already reach its object.
    ref._gameObject = this;
    _components.push_back(std::move(component));
    Engine::Current().OnComponentAdded(ref);
}

} // namespace bl
