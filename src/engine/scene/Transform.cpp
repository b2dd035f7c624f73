/*
 * Holds local position, rotation and scale as the source values and derives world values through
 * the parent chain. A change marks the subtree stale, and RefreshWorld rebuilds a matrix only when
 * it is next asked for, stale ancestors first. World setters convert their target into the
 * parent's space and store it as a local value. World rotation and lossy scale are not cached, so
 * they climb the chain on every call.
 */
#include "engine/scene/Transform.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace bl {
namespace {

// Maps an angle into [0, 360). fmod keeps the sign of its input, so -390 becomes -30 and then 330.
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    // Tiny negative angles wrap to 360 in float; keep them at 0.
    if (d >= 360.0f) {
        d = 0.0f;
    }
    return d;
}

} // namespace

glm::quat Transform::EulerToQuat(glm::vec3 degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

// The angles may differ from those that made the rotation, because asin yields a pitch between -90
// and 90 only: (100, 0, 0) comes back as (80, 180, 180), the same turn.
glm::vec3 Transform::QuatToEuler(glm::quat q) {
    q = glm::normalize(q);
    // Rotation matrix of q = Ry · Rx · Rz; read x from m[2][1], then y and z.
    const glm::mat3 m = glm::mat3_cast(q);
    // glm is column-major: m[col][row].
    const float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
    // Without the clamp above, rounding could push the sine just past 1 and asin would return NaN.
    float x = std::asin(sinX);
    float y = 0.0f;
    float z = 0.0f;
    // Close to a pitch of 90 or -90 degrees, both arguments of each atan2 below shrink towards
    // zero and the angles become noise.
    if (std::abs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all of the remaining turn into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::SetLocalRotation(glm::quat rotation) {
    Assign(_localRotation, glm::normalize(rotation));
}

glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(_localRotation); }

void Transform::SetLocalEulerAngles(glm::vec3 degrees) {
    Assign(_localRotation, EulerToQuat(degrees));
}

glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition());
    m *= glm::mat4_cast(_localRotation);
    // A point is therefore scaled first, then rotated, then moved.
    m = glm::scale(m, _localScale);
    return m;
}

void Transform::MarkWorldStale() {
    if (_worldStale) {
        return;
    }
    _worldStale = true;
    for (Transform* child : _children) {
        child->MarkWorldStale();
    }
}

void Transform::RefreshWorld() const {
    if (IsRect()) {
        _localMatrix = localMatrix();
    } else if (_localCachedAt != _changedAt) {
        _localMatrix = localMatrix();
        _localCachedAt = _changedAt;
    }
    // Asking the parent through its accessor refreshes it first, so no fresh transform is left
    // below a stale one. The early return in MarkWorldStale relies on that.
    _worldMatrix = _parent != nullptr ? _parent->localToWorldMatrix() * _localMatrix : _localMatrix;
    _version = ++s_worldVersions;
    _worldStale = false;
}

uint64_t Transform::worldVersion() const {
    if (_worldStale) {
        RefreshWorld();
    }
    return _version;
}

const glm::mat4& Transform::localToWorldMatrix() const {
    if (_worldStale) {
        RefreshWorld();
    }
    return _worldMatrix;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    const glm::mat4& world = localToWorldMatrix();
    // The matrix has to be fetched before this test, since that call may hand out a new _version.
    // Versions start at 1, so the initial 0 forces the first inversion.
    if (_inverseCachedAt != _version) {
        _inverseMatrix = glm::inverse(world);
        _inverseCachedAt = _version;
    }
    return _inverseMatrix;
}

glm::vec3 Transform::position() const {
    if (_parent == nullptr) {
        return localPosition();
    }
    return glm::vec3(_parent->localToWorldMatrix() * glm::vec4(localPosition(), 1.0f));
}

void Transform::SetPosition(glm::vec3 world) {
    if (_parent == nullptr) {
        SetLocalPosition(world);
        return;
    }
    SetLocalPosition(glm::vec3(_parent->worldToLocalMatrix() * glm::vec4(world, 1.0f)));
}

glm::quat Transform::rotation() const {
    return _parent != nullptr ? glm::normalize(_parent->rotation() * _localRotation) : _localRotation;
}

void Transform::SetRotation(glm::quat world) {
    world = glm::normalize(world);
    // World rotation is parent times local, so the parent's part is removed from the left: a world
    // yaw of 120 under a parent yaw of 90 stores 30.
    Assign(_localRotation,
           _parent != nullptr ? glm::normalize(glm::inverse(_parent->rotation()) * world) : world);
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }

void Transform::SetEulerAngles(glm::vec3 degrees) { SetRotation(EulerToQuat(degrees)); }

glm::vec3 Transform::lossyScale() const {
    // Multiplies axis by axis and ignores rotation, so it is only approximate for a rotated child
    // under an unevenly scaled parent.
    return _parent != nullptr ? _parent->lossyScale() * _localScale : _localScale;
}

void Transform::Translate(glm::vec3 delta) { SetPosition(position() + rotation() * delta); }

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    return _children[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty() && current != nullptr) {
        const size_t slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        const Transform* next = nullptr;
        // The first child with a matching name is taken and the search never backs up: for
        // "Arm/Hand", a second "Arm" is not tried when the first has no "Hand".
        for (const Transform* child : current->_children) {
            if (child->gameObject().name() == head) {
                next = child;
                break;
            }
        }
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path leaves current at this transform, which is reported as nullptr.
    return const_cast<Transform*>(current == this ? nullptr : current);
}

// A transform counts as a child of itself, which lets SetParent reject itself as a parent with the
// same test.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t != nullptr; t = t->_parent) {
        if (t == &other) {
            return true;
        }
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    if (_parent == nullptr) {
        return 0;
    }
    const auto it = std::find(_parent->_children.begin(), _parent->_children.end(), this);
    return static_cast<int>(it - _parent->_children.begin());
}

// Leaves the child's own parent pointer as it was; SetParent overwrites it straight afterwards.
void Transform::DetachChild(Transform* child) {
    std::erase(_children, child);
    child->MarkChanged();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) {
        return;
    }
    if (parent != nullptr && parent->IsChildOf(*this)) {
        // A transform cannot become its own ancestor.
        return;
    }
    // World values must be read before relinking, while the old parent chain still defines them.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (_parent != nullptr) {
        _parent->DetachChild(this);
    }
    _parent = parent;
    if (_parent != nullptr) {
        _parent->_children.push_back(this);
    }
    MarkChanged();
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const glm::vec3 parentScale = _parent != nullptr ? _parent->lossyScale() : glm::vec3(1.0f);
        // Dividing out the parent's scale keeps the world scale: 6 under a parent of 2 is stored
        // as 3. On an axis where the parent's scale is 0 the world value is stored undivided.
        Assign(_localScale, glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                                      parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                                      parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z));
    }
    Engine::Current().OnParentChanged(gameObject());
}

} // namespace bl
