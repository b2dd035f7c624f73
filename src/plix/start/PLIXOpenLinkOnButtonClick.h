#pragma once
// Opens a link with the platform's link opener; a button's click calls OpenLink with the URL the scene
// configured on that button. Main thread only.

#include "engine/scene/Component.h"

#include <string_view>

namespace bl::plix {

class PLIXOpenLinkOnButtonClick : public Component {
public:
    void OpenLink(std::string_view url);
};

} // namespace bl::plix
