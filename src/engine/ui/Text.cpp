#include "engine/ui/Text.h"

#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace bl {

void Text::SetText(std::string text) {
    if (text == _text) {
        return;
    }
    _text = std::move(text);
    if (Trace::Enabled() && gameObject().scene().live()) {
        Trace::Emit("text", {{"object", gameObject().name()}, {"value", _text}});
    }
}

} // namespace bl
