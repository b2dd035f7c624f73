#pragma once
// The two actions of the captain and the volume where untouched bottles end up.
//
// Drink sits at the drinking point and takes the wine bottle in front of it; Smash sits at the smashing
// point and takes the water bottle in front of it. Each press is one DoRaycast: a ray across the bar,
// from one unit on the +x side of the point to one unit on its -x side. A matching bottle is counted and
// leaves the bar; anything else is a miss. The drink key or button (the right arrow by default) drinks and
// the smash key or button (the left arrow) smashes, in every state of the game. MissedDrinks is the
// trigger volume beyond the captain: a wine bottle entering it counts as passed, a water bottle as passed
// and drunk by the wife.

#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"

#include <string>

namespace bl {
class ParticleSystem;
}

namespace bl::game {

class Drink : public Component {
public:
    LayerMask layerMask = kAllLayers;
    ParticleSystem* hitParticle = nullptr;

    void Awake() override;
    void Update() override;
    /// One press of the wine action.
    void DoRaycast();

private:
    std::string _wineTag = "Wine";
    Transform* _tr = nullptr;
    RaycastHit _raycastHit;
    bool _hitted = false;
};

class Smash : public Component {
public:
    LayerMask layerMask = kAllLayers;
    ParticleSystem* smashParticle = nullptr;

    void Awake() override;
    void Update() override;
    /// One press of the water action.
    void DoRaycast();

private:
    std::string _waterTag = "Water";
    Transform* _tr = nullptr;
    RaycastHit _raycastHit;
    bool _smashed = false;
};

class MissedDrinks : public Component {
public:
    void OnTriggerEnter(Collider& other) override;

private:
    std::string _wineTag = "Wine";
    std::string _waterTag = "Water";
};

} // namespace bl::game
