#pragma once
// A scene: the objects it owns, in creation order, and the handlers its buttons are bound to (which
// `bottleline sim --input` calls by name). Scenes are registered with the Engine by name as builder
// functions and created anew on every load. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class GameObject;
class Transform;

class Scene {
public:
    using Handler = std::function<void(std::optional<int> arg)>;

    explicit Scene(std::string name) : _name(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return _name; }
    /// A live scene wakes the components created in it at once; a scene being built waits for its
    /// activation.
    bool live() const { return _live; }

    /// Creates an object with a plain Transform under `parent` (nullptr: at the scene's root).
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    /// Creates an object with a RectTransform, for canvases.
    GameObject& CreateUIObject(std::string name, Transform* parent = nullptr);

    const std::vector<std::unique_ptr<GameObject>>& objects() const { return _objects; }
    /// The first object with this name (in creation order), or nullptr.
    GameObject* Find(std::string_view name) const;

    /// Binds a handler under its code name (`PauseGame`, `BookPlayOrRestartButtonClicked`).
    void BindHandler(std::string name, Handler handler);
    const Handler* FindHandler(std::string_view name) const;
    const std::map<std::string, Handler, std::less<>>& handlers() const { return _handlers; }

private:
    friend class Engine;

    GameObject& Create(std::string name, Transform* parent, bool rect);

    std::string _name;
    bool _live = false;
    std::vector<std::unique_ptr<GameObject>> _objects;
    std::map<std::string, Handler, std::less<>> _handlers;
};

} // namespace bl
