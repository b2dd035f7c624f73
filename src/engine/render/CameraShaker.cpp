/*
 * Keeps the running shakes in a list and caches the sum of their offsets for readers. Starting,
 * stopping and stepping each finish with Sum, so the cache matches the list afterwards. Update is
 * Step fed with the two frame times.
 */
#include "engine/render/CameraShaker.h"

#include "engine/core/Time.h"

namespace bl {
namespace {

// Every shaker starts elsewhere in the noise field, so that two cameras never shake in step.
uint32_t s_shakerSeeds = 0x2545F491u;

} // namespace

CameraShaker::CameraShaker() : _nextSeed(s_shakerSeeds) {
    // Moves the shared seed on, so the next shaker constructed starts from a different number.
    s_shakerSeeds = s_shakerSeeds * 747796405u + 2891336453u;
    _shakes.reserve(8);
}

ShakeHandle CameraShaker::Shake(const ShakeDescription& description) {
    _nextSeed = _nextSeed * 1664525u + 1013904223u;
    return Shake(description, _nextSeed);
}

ShakeHandle CameraShaker::Shake(const ShakeDescription& description, uint32_t seed) {
    // Incrementing first makes the first handle 1 and leaves 0 free.
    const ShakeHandle handle = ++_nextHandle;
    _shakes.push_back({handle, CameraShakeInstance(description, seed)});
    Sum();
    return handle;
}

void CameraShaker::Stop(ShakeHandle handle, float fadeOutSeconds) {
    for (Playing& playing : _shakes) {
        if (playing.handle == handle) {
            playing.shake.Stop(fadeOutSeconds);
        }
    }
    // A zero step advances no clock, but drops a shake stopped with no fade at once and refreshes
    // the sums.
    Step(0.0f, 0.0f);
}

void CameraShaker::StopAll(float fadeOutSeconds) {
    for (Playing& playing : _shakes) {
        playing.shake.Stop(fadeOutSeconds);
    }
    Step(0.0f, 0.0f);
}

void CameraShaker::Step(float scaledSeconds, float realSeconds) {
    for (Playing& playing : _shakes) {
        playing.shake.Advance(playing.shake.description().unscaledTime ? realSeconds : scaledSeconds);
    }
    std::erase_if(_shakes, [](const Playing& p) { return p.shake.Finished(); });
    Sum();
}

void CameraShaker::Update() { Step(Time::deltaTime(), Time::unscaledDeltaTime()); }

void CameraShaker::Sum() {
    _position = glm::vec3(0.0f);
    _rotation = glm::vec3(0.0f);
    for (const Playing& playing : _shakes) {
        _position += playing.shake.PositionOffset();
        _rotation += playing.shake.RotationOffset();
    }
}

} // namespace bl
