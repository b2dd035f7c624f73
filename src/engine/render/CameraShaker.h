#pragma once
// The camera-shake effect on a camera: plays shake descriptions and offsets the view of the camera on
// the same object by the sum of every shake that runs (shakes overlap and add up; a new play neither
// waits for nor stops a running one). The transform itself never moves. Each shake advances on scaled
// or real frame time as its description says. GL-free.

#include "engine/render/CameraShakeInstance.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl {

/// Identifies one playing shake; 0 is "none". A handle of a shake that has ended is stale.
using ShakeHandle = uint64_t;

class CameraShaker : public Component {
public:
    CameraShaker();

    /// Starts a new shake of `description` and returns its handle.
    ShakeHandle Shake(const ShakeDescription& description);
    /// The same with a chosen noise seed; for tests and repeatable effects.
    ShakeHandle Shake(const ShakeDescription& description, uint32_t seed);
    /// Fades one shake out over `fadeOutSeconds`; a stale handle is ignored.
    void Stop(ShakeHandle handle, float fadeOutSeconds);
    void StopAll(float fadeOutSeconds);

    /// Shakes that have not ended.
    int activeShakes() const { return static_cast<int>(_shakes.size()); }
    /// The summed offsets as of the last step, along and about the camera's own axes (units, degrees).
    glm::vec3 positionOffset() const { return _position; }
    glm::vec3 rotationOffset() const { return _rotation; }

    /// Advances every shake by `scaledSeconds` or `realSeconds`, drops the ended ones and sums the rest.
    void Step(float scaledSeconds, float realSeconds);

    void Update() override;

private:
    struct Playing {
        ShakeHandle handle;
        CameraShakeInstance shake;
    };

    void Sum();

    std::vector<Playing> _shakes;
    ShakeHandle _nextHandle = 0;
    uint32_t _nextSeed;
    glm::vec3 _position{0.0f};
    glm::vec3 _rotation{0.0f};
};

} // namespace bl
