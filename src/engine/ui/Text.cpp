/*
 * Shows either a fixed string or one produced by a source function. A text is in the shared set
 * exactly while it has a source, and the language subscription walks that set. Every new string
 * goes through Show, which drops repeats and traces changes.
 */
#include "engine/ui/Text.h"

#include "engine/core/Language.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <unordered_set>

namespace bl {
namespace {

// The texts whose strings follow the language, asked again when it changes.
std::unordered_set<Text*>& LocalizedTexts() {
    static std::unordered_set<Text*> texts;
    static const EventHandle subscription = lang::OnChanged().Add([] {
        // A copy: a source may touch other texts.
        const std::vector<Text*> now(texts.begin(), texts.end());
        for (Text* text : now) {
            // An earlier source may have removed or destroyed this text, so the copied pointer is
            // looked up before it is used.
            if (texts.contains(text)) {
                text->Relocalize();
            }
        }
    });
    (void)subscription;
    return texts;
}

} // namespace

Text::~Text() {
    // The set holds raw pointers, so a text must leave it before it dies.
    if (_source) {
        LocalizedTexts().erase(this);
    }
}

void Text::SetText(std::string text) {
    if (_source) {
        _source = nullptr;
        LocalizedTexts().erase(this);
    }
    Show(std::move(text));
}

void Text::SetLocalized(std::function<std::string()> source) {
    _source = std::move(source);
    if (_source) {
        LocalizedTexts().insert(this);
        Show(_source());
    } else {
        // An empty source stops the following but leaves the current string shown.
        LocalizedTexts().erase(this);
    }
}

void Text::SetTranslated(std::string english) {
    if (english.empty()) {
        SetText("");
    } else {
        SetLocalized([english = std::move(english)] { return lang::Tr(english); });
    }
}

void Text::Relocalize() {
    if (_source) {
        Show(_source());
    }
}

void Text::Show(std::string text) {
    if (text == _text) {
        return;
    }
    _text = std::move(text);
    if (Trace::Enabled() && gameObject().scene().live()) {
        Trace::Emit("text", {{"object", gameObject().name()}, {"value", _text}});
    }
}

} // namespace bl
