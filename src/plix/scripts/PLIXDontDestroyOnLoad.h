#pragma once
// Keeps its object (and its children) across scene loads; with hideAfterInitSetup the object is then
// deactivated, to be shown later by whoever needs it. Main thread only.

#include "engine/scene/Component.h"

namespace bl::plix {

class PLIXDontDestroyOnLoad : public Component {
public:
    bool hideAfterInitSetup = false;

    void Awake() override;
};

} // namespace bl::plix
