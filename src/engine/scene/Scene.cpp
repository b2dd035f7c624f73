/*
 * Creates objects, owns them in creation order and looks up objects and handlers by name. Both
 * public creators go through Create, which stores and parents the object before telling the
 * Engine.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

namespace bl {

Scene::~Scene() = default;

GameObject& Scene::CreateObject(std::string name, Transform* parent) { return Create(std::move(name), parent, false); }

GameObject& Scene::CreateUIObject(std::string name, Transform* parent) { return Create(std::move(name), parent, true); }

GameObject& Scene::Create(std::string name, Transform* parent, bool rect) {
    Scene* target = this;
    if (parent != nullptr) {
        // The parent's scene takes precedence over the one called, so a child is created in the
        // scene its parent belongs to.
        target = &parent->gameObject().scene();
    }
    auto object = std::make_unique<GameObject>(*target, std::move(name), rect);
    GameObject& ref = *object;
    target->_objects.push_back(std::move(object));
    if (parent != nullptr) {
        ref.transform().SetParent(parent, false);
    }
    Engine::Current().OnCreated(ref);
    return ref;
}

GameObject* Scene::Find(std::string_view name) const {
    for (const auto& object : _objects) {
        // Objects waiting to be destroyed are still listed; skipping them lets a later namesake be
        // found.
        if (object->name() == name && !object->destroyed()) {
            return object.get();
        }
    }
    return nullptr;
}

void Scene::BindHandler(std::string name, Handler handler) { _handlers[std::move(name)] = std::move(handler); }

const Scene::Handler* Scene::FindHandler(std::string_view name) const {
    const auto it = _handlers.find(name);
    return it != _handlers.end() ? &it->second : nullptr;
}

} // namespace bl
