#pragma once
// Where an object is: local position, rotation (a quaternion, with Euler-degree accessors) and scale
// relative to its parent, the parent and the ordered children, and the world values derived from them.
// Euler angles follow the usual game-engine convention: degrees, applied in the order z, x, y, so that
// q = yaw(y) · pitch(x) · roll(z); forward is +z, up is +y, right is +x. Main thread only.

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>
#include <vector>

namespace bl {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : _owner(&owner) {}
    virtual ~Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *_owner; }

    virtual glm::vec3 localPosition() const { return _localPosition; }
    virtual void SetLocalPosition(glm::vec3 position) { Assign(_localPosition, position); }
    glm::quat localRotation() const { return _localRotation; }
    void SetLocalRotation(glm::quat rotation);
    /// Euler degrees, each in [0, 360).
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(glm::vec3 degrees);
    glm::vec3 localScale() const { return _localScale; }
    void SetLocalScale(glm::vec3 scale) { Assign(_localScale, scale); }

    glm::vec3 position() const;
    void SetPosition(glm::vec3 world);
    glm::quat rotation() const;
    void SetRotation(glm::quat world);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(glm::vec3 degrees);
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    /// Moves by `delta` given in this transform's own axes (rotation only, not scale).
    void Translate(glm::vec3 delta);

    glm::mat4 localMatrix() const;
    /// Kept from the last call until this transform or an ancestor changes.
    const glm::mat4& localToWorldMatrix() const;
    /// The inverse of localToWorldMatrix, kept with it.
    const glm::mat4& worldToLocalMatrix() const;

    /// Grows whenever this transform or one of its ancestors changes (position, rotation, scale, rect,
    /// parent); while it stays the same, so does the world matrix. A change marks the transform's
    /// subtree, so asking about one that has not moved costs nothing, however deep it lies.
    uint64_t worldVersion() const;
    /// Grows whenever any transform changes; while it stays the same, no world matrix has changed.
    static uint64_t changeClock() { return s_clock; }

    Transform* parent() const { return _parent; }
    /// Re-parents under `parent` (nullptr: the scene's root). With `worldPositionStays` the world
    /// position, rotation and scale are kept; otherwise the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(_children.size()); }
    /// The child at `index`, or nullptr when out of range.
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return _children; }
    /// A descendant by a path of names separated by '/', or nullptr.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;

    virtual bool IsRect() const { return false; }

    static glm::quat EulerToQuat(glm::vec3 degrees);
    static glm::vec3 QuatToEuler(glm::quat q);

protected:
    /// Every setter that changes a value calls this; derived values (the world matrix, colliders' bounds)
    /// are then recomputed. Canvases refit every frame, so setting the same value again must stay free.
    void MarkChanged() {
        _changedAt = ++s_clock;
        MarkWorldStale();
    }
    template <typename T>
    void Assign(T& field, const T& value) {
        if (field != value) {
            MarkChanged();
        }
        field = value;
    }

private:
    friend class Engine;
    void DetachChild(Transform* child);
    // Marks this transform and its subtree for their world matrices to be worked out again. A stale
    // transform's descendants are all stale too, so the walk stops at the first one already marked.
    void MarkWorldStale();
    void RefreshWorld() const;

    GameObject* _owner;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    glm::vec3 _localPosition{0.0f};
    glm::quat _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 _localScale{1.0f};

    // One clock for all transforms: it moves on with every change anywhere.
    static inline uint64_t s_clock = 0;
    uint64_t _changedAt = ++s_clock;
    // The world matrix and its version, given out afresh when a stale transform is next asked about.
    static inline uint64_t s_worldVersions = 0;
    mutable bool _worldStale = true;
    mutable uint64_t _version = 0;
    mutable glm::mat4 _worldMatrix{1.0f};
    mutable uint64_t _inverseCachedAt = 0;
    mutable glm::mat4 _inverseMatrix{1.0f};
    // A rect's local position follows its parent's rectangle, so only a plain transform keeps its own.
    mutable uint64_t _localCachedAt = 0;
    mutable glm::mat4 _localMatrix{1.0f};
};

} // namespace bl
