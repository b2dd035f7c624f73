#include "engine/physics/Physics.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bl {
namespace {

// Slab test of the segment origin + s·dir, s in [0, maxS], against an axis-aligned box.
bool SegmentHitsBox(glm::vec3 origin, glm::vec3 dir, float maxS, glm::vec3 lo, glm::vec3 hi, float& entry) {
    float t0 = 0.0f;
    float t1 = maxS;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(dir[axis]) < 1e-12f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) {
                return false;
            }
            continue;
        }
        float a = (lo[axis] - origin[axis]) / dir[axis];
        float b = (hi[axis] - origin[axis]) / dir[axis];
        if (a > b) {
            std::swap(a, b);
        }
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) {
            return false;
        }
    }
    entry = t0;
    return true;
}

bool Overlap(glm::vec3 aLo, glm::vec3 aHi, glm::vec3 bLo, glm::vec3 bHi) {
    return aLo.x <= bHi.x && aHi.x >= bLo.x && aLo.y <= bHi.y && aHi.y >= bLo.y && aLo.z <= bHi.z && aHi.z >= bLo.z;
}

void Bounds(const Collider& c, glm::vec3& lo, glm::vec3& hi) {
    if (const BoxCollider* box = c.box()) {
        box->WorldBounds(lo, hi);
    } else {
        lo = hi = c.transform().position();
    }
}

// Room left around bounds by the tests that only rule colliders out, far beyond the rounding of the exact
// tests that follow them, which grows with the coordinates.
inline float Slack(glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 m = glm::max(glm::abs(lo), glm::abs(hi));
    return 1e-3f * (1.0f + std::max(m.x, std::max(m.y, m.z)));
}

// Written so that a NaN anywhere never rules a collider out.
inline bool Separated(glm::vec3 aLo, glm::vec3 aHi, glm::vec3 bLo, glm::vec3 bHi) {
    return aHi.x < bLo.x || aLo.x > bHi.x || aHi.y < bLo.y || aLo.y > bHi.y || aHi.z < bLo.z || aLo.z > bHi.z;
}

void NotifyEnter(Collider& trigger, Collider& other) {
    // Both objects hear of it; each list is copied by index since handlers may add components.
    for (GameObject* object : {&trigger.gameObject(), &other.gameObject()}) {
        Collider& partner = object == &trigger.gameObject() ? other : trigger;
        const auto& components = object->components();
        for (size_t i = 0; i < components.size(); ++i) {
            Component& c = *components[i];
            if (c.isActiveAndEnabled()) {
                c.OnTriggerEnter(partner);
            }
        }
    }
}

} // namespace

void Collider::OnEnable() {
    if (PhysicsWorld* world = PhysicsWorld::Current()) {
        world->Add(*this);
    }
}

void Collider::OnDisable() {
    if (PhysicsWorld* world = PhysicsWorld::Current()) {
        world->Remove(*this);
    }
}

void BoxCollider::WorldBounds(glm::vec3& lo, glm::vec3& hi) const {
    RefreshBounds();
    lo = _boundsMin;
    hi = _boundsMax;
}

void BoxCollider::RecomputeBounds() const {
    // Until some transform changes, a ray cast and the step share this computation.
    _boundsClock = Transform::changeClock();
    const uint64_t version = transform().worldVersion();
    if (version != _boundsVersion || size != _boundsSize || center != _boundsCenter) {
        const glm::mat4& m = transform().localToWorldMatrix();
        const glm::vec3 half = size * 0.5f;
        const glm::vec3 cornerLo = center - half;
        const glm::vec3 cornerHi = center + half;
        // The bounds of the eight transformed corners. A matrix times a point sums its columns' terms as
        // (x + y) + (z + w); rounding never reverses an order, so the smallest terms make the smallest sum.
        glm::vec4 termLo[3], termHi[3];
        for (int column = 0; column < 3; ++column) {
            const glm::vec4 a = m[column] * cornerLo[column];
            const glm::vec4 b = m[column] * cornerHi[column];
            termLo[column] = glm::min(a, b);
            termHi[column] = glm::max(a, b);
        }
        const glm::vec4 lowXY = termLo[0] + termLo[1];
        const glm::vec4 lowZW = termLo[2] + m[3];
        const glm::vec4 highXY = termHi[0] + termHi[1];
        const glm::vec4 highZW = termHi[2] + m[3];
        _boundsMin = glm::vec3(lowXY + lowZW);
        _boundsMax = glm::vec3(highXY + highZW);
        _boundsVersion = version;
        _boundsSize = size;
        _boundsCenter = center;
        _boundsSlack = Slack(_boundsMin, _boundsMax);
    }
}

void PhysicsWorld::Add(Collider& c) {
    if (std::find(_colliders.begin(), _colliders.end(), &c) != _colliders.end()) {
        return;
    }
    _colliders.push_back(&c);
    glm::vec3 lo, hi;
    Bounds(c, lo, hi);
    Tracked t;
    t.collider = &c;
    t.previousCenter = (lo + hi) * 0.5f;
    t.hasPrevious = true;
    _tracked.push_back(t);
}

void PhysicsWorld::Remove(Collider& c) {
    std::erase(_colliders, &c);
    std::erase_if(_tracked, [&](const Tracked& t) { return t.collider == &c; });
    std::erase_if(_inside, [&](const Pair& p) { return p.trigger == &c || p.other == &c; });
    // Entries not yet reported are dropped in place: Step may be walking the list.
    for (Pair& p : _entered) {
        if (p.trigger == &c || p.other == &c) {
            p = {nullptr, nullptr};
        }
    }
}

bool PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask layers,
                           RaycastHit& hit) const {
    const float length = glm::length(direction);
    if (length < 1e-12f || !(maxDistance >= 0.0f)) {
        return false;
    }
    const glm::vec3 dir = direction / length;
    const glm::vec3 end = origin + dir * maxDistance;
    const glm::vec3 segmentLo = glm::min(origin, end);
    const glm::vec3 segmentHi = glm::max(origin, end);
    const float segmentSlack = Slack(segmentLo, segmentHi);
    bool found = false;
    float best = std::numeric_limits<float>::max();
    for (Collider* c : _colliders) {
        const BoxCollider* box = c->box();
        if (box == nullptr) {
            continue;
        }
        box->RefreshBounds();
        const glm::vec3 slack(segmentSlack + box->_boundsSlack);
        if (Separated(segmentLo - slack, segmentHi + slack, box->_boundsMin, box->_boundsMax) ||
            (layers & LayerBit(c->gameObject().layer())) == 0) {
            continue;
        }
        // Test in the box's own space, so that rotated and scaled boxes are exact.
        const glm::mat4& toLocal = box->transform().worldToLocalMatrix();
        const glm::vec3 localOrigin = glm::vec3(toLocal * glm::vec4(origin, 1.0f));
        const glm::vec3 localEnd = glm::vec3(toLocal * glm::vec4(origin + dir * maxDistance, 1.0f));
        // A box scaled to nothing has no inverse and no inside to meet.
        if (!std::isfinite(localOrigin.x + localOrigin.y + localOrigin.z + localEnd.x + localEnd.y + localEnd.z)) {
            continue;
        }
        float s = 0.0f;
        const glm::vec3 half = box->size * 0.5f;
        if (SegmentHitsBox(localOrigin, localEnd - localOrigin, 1.0f, box->center - half, box->center + half, s)) {
            const float distance = s * maxDistance;
            if (distance < best) {
                best = distance;
                found = true;
                hit.collider = c;
                hit.transform = &c->transform();
                hit.distance = distance;
                hit.point = origin + dir * distance;
            }
        }
    }
    return found;
}

void PhysicsWorld::Step() {
    _entered.clear();
    _triggers.clear();
    for (size_t i = 0; i < _tracked.size(); ++i) {
        Tracked& t = _tracked[i];
        Bounds(*t.collider, t.min, t.max);
        t.trigger = t.collider->isTrigger;
        if (t.trigger) {
            _triggers.push_back(i);
        }
        const glm::vec3 to = (t.min + t.max) * 0.5f;
        t.swept = t.hasPrevious;
        t.from = t.hasPrevious ? t.previousCenter : to;
        t.previousCenter = to;
        t.hasPrevious = true;
        // Where the sweep below can find the box: its centre's path grown by its half extents.
        const glm::vec3 half = (t.max - t.min) * 0.5f;
        t.reachMin = glm::min(glm::min(t.from, to) - half, t.min);
        t.reachMax = glm::max(glm::max(t.from, to) + half, t.max);
        const glm::vec3 slack(Slack(t.reachMin, t.reachMax));
        t.reachMin -= slack;
        t.reachMax += slack;
    }
    for (const size_t index : _triggers) {
        const Tracked& trigger = _tracked[index];
        const glm::vec3 tLo = trigger.min;
        const glm::vec3 tHi = trigger.max;
        const glm::vec3 tSlack(Slack(tLo, tHi));
        const glm::vec3 tReachLo = tLo - tSlack;
        const glm::vec3 tReachHi = tHi + tSlack;
        for (const Tracked& mover : _tracked) {
            if (mover.trigger) {
                continue;
            }
            // Neither inside now nor swept through since the previous step: no entry, as the exact tests
            // below would find, and only a pair inside until now has anything left to do.
            if (Separated(mover.reachMin, mover.reachMax, tReachLo, tReachHi)) {
                if (!_inside.empty()) {
                    std::erase_if(_inside, [&](const Pair& p) {
                        return p.trigger == trigger.collider && p.other == mover.collider;
                    });
                }
                continue;
            }
            const glm::vec3 lo = mover.min;
            const glm::vec3 hi = mover.max;
            const bool nowInside = Overlap(lo, hi, tLo, tHi);
            const auto pair = std::find_if(_inside.begin(), _inside.end(), [&](const Pair& p) {
                return p.trigger == trigger.collider && p.other == mover.collider;
            });
            const bool wasInside = pair != _inside.end();
            if (wasInside) {
                if (!nowInside) {
                    _inside.erase(pair);
                }
                continue;
            }
            // Sweep the box's centre from its previous place to its current one against the trigger
            // grown by the box's half extents.
            bool entered = nowInside;
            if (!entered && mover.swept) {
                const glm::vec3 half = (hi - lo) * 0.5f;
                const glm::vec3 to = (lo + hi) * 0.5f;
                float s = 0.0f;
                entered = SegmentHitsBox(mover.from, to - mover.from, 1.0f, tLo - half, tHi + half, s);
            }
            if (entered) {
                _entered.push_back({trigger.collider, mover.collider});
                if (nowInside) {
                    _inside.push_back({trigger.collider, mover.collider});
                }
            }
        }
    }
    // Handlers may deactivate colliders, which removes their pairs from _entered; walk by index.
    for (size_t i = 0; i < _entered.size(); ++i) {
        const Pair p = _entered[i];
        if (p.trigger != nullptr) {
            NotifyEnter(*p.trigger, *p.other);
        }
    }
    _entered.clear();
}

PhysicsWorld::~PhysicsWorld() {
    if (s_current == this) {
        s_current = nullptr;
    }
}

void InstallPhysics(Engine& engine) {
    auto world = std::make_shared<PhysicsWorld>();
    PhysicsWorld::s_current = world.get();
    world->_colliders.reserve(1024);
    world->_tracked.reserve(1024);
    world->_inside.reserve(256);
    world->_entered.reserve(256);
    world->_triggers.reserve(64);
    engine.AddSystem(FramePhase::Physics, [world] { world->Step(); });
}

namespace Physics {
bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask layers, RaycastHit& hit) {
    const PhysicsWorld* world = PhysicsWorld::Current();
    return world != nullptr && world->Raycast(origin, direction, maxDistance, layers, hit);
}
} // namespace Physics

} // namespace bl
