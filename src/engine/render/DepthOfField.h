#pragma once
// Depth of field on the camera of its object: a post pass that blurs what lies nearer or farther than
// the focus distance, as a lens of `focalLength` at `aperture` would. GL-free.

#include "engine/scene/Component.h"

namespace bl {

class DepthOfField : public Component {
public:
    /// World distance from the camera that is sharp; at least the focal length.
    float focusDistance = 10.0f;
    /// f-number: smaller blurs more.
    float aperture = 2.8f;
    /// Millimetres.
    float focalLength = 50.0f;
    /// The widest blur radius, as a fraction of the target's height.
    float maxBlur = 0.012f;

    /// The blur radius at world `distance` from the camera, as a fraction of the target's height:
    /// 0 at the focus distance, negative nearer, positive farther, limited to ±maxBlur.
    float BlurRadius(float distance) const;

    /// The thin-lens terms behind BlurRadius: radius = (distance - focus) × coefficient / distance, before
    /// the limit. For the post pass, which works the same sum out per pixel.
    struct Lens {
        float focus = 0.0f;
        float coefficient = 0.0f;
    };
    Lens LensTerms() const;
};

} // namespace bl
