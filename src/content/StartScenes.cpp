#include "content/StartScenes.h"

#include "content/Scenes.h"
#include "content/ShapeSprites.h"
#include "content/art/Sprites.h"
#include "content/sounds/SoundBank.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Language.h"
#include "engine/core/LateAssets.h"
#include "engine/core/Paths.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "plix/start/PLIXSceneLoader.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace bl::content {

namespace start_ui {

namespace {
RectTransform& Rect(GameObject& object) { return static_cast<RectTransform&>(object.transform()); }
} // namespace

GameObject& CreateCanvas(Scene& scene, const char* name, int sortOrder) {
    GameObject& object = scene.CreateUIObject(name);
    object.AddComponent<Canvas>().SetSortOrder(sortOrder);
    return object;
}

GameObject& CreateStretched(Scene& scene, const char* name, Transform& parent) {
    GameObject& object = scene.CreateUIObject(name, &parent);
    RectTransform& rt = Rect(object);
    rt.SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    rt.SetSizeDelta({0.0f, 0.0f});
    return object;
}

GameObject& CreatePlaced(Scene& scene, const char* name, Transform& parent, glm::vec2 at, glm::vec2 size) {
    GameObject& object = scene.CreateUIObject(name, &parent);
    RectTransform& rt = Rect(object);
    rt.SetAnchors(at, at);
    rt.SetSizeDelta(size);
    return object;
}

Image& AddOverlay(Scene& scene, const char* name, Transform& parent, glm::vec4 color) {
    Image& image = CreateStretched(scene, name, parent).AddComponent<Image>();
    image.SetColor(color);
    image.SetRaycastTarget(false);
    return image;
}

Text& AddText(GameObject& object, std::string text, int fontSize, bool bold) {
    Text& label = object.AddComponent<Text>();
    label.SetTranslated(std::move(text));
    label.SetFontSize(fontSize);
    label.SetBold(bold);
    label.SetFont(bold ? "display" : "body");
    label.SetAlignment(TextAnchor::MiddleCenter);
    return label;
}

} // namespace start_ui

std::string PrivacyPolicyURL() {
    // A language's own policy page, where it has one: lang/CODE/privacy-policy.html.
    const std::string language(lang::Current().code);
    const std::string translated = "lang/" + language + "/privacy-policy.html";
#ifdef __EMSCRIPTEN__
    // The site ships the policy pages beside the game's page; the browser opens one in a new tab.
    return language == "en" ? "privacy-policy.html" : translated;
#else
    std::error_code error;
    const bool own = language != "en" && std::filesystem::is_regular_file(AssetDir() / translated, error);
    const std::string path =
        std::filesystem::absolute(AssetDir() / (own ? translated : std::string("privacy-policy.html")))
            .string();
    // Everything but the unreserved characters and the separators is percent-encoded.
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
#endif
}

namespace {

// Decodes (or paints) the game's sprites, then its clips, then has the audio output convert each clip
// to its own form, a few milliseconds at a time while the start scene shows (and the privacy policy
// after it, if it comes), so that the scenes after it find them ready instead of doing it all in the
// one frame that builds them or starts the music (a long stall on a phone's core). Where the menu music
// is synthesised, makes a start on it too. Goes once it has done it all.
class ClipPreloader final : public Component {
public:
    void Awake() override { Engine::Current().DontDestroyOnLoad(gameObject()); }

    void Update() override {
        // Where the clips come after the first frame (the browser), that frame is the loading screen's
        // end and is shown as soon as it can be: this work starts in the next.
        if (!_firstFramePassed) {
            _firstFramePassed = true;
            if (!LateAssets::arrived()) {
                return;
            }
        }
        // The menu's icons are drawn from shapes, not loaded: one a frame, starting while the clips may
        // still be on their way in the browser, so that building the game scene need not draw them all in
        // one frame.
        if (!_iconsDone) {
            _iconsDone = DrawNextIcon();
            return;
        }
        // In the browser the sprites are painted here, while the clips are on their way.
        if (!_spritesDone && art::SpriteLibrary::PaintsEverySprite()) {
            _spritesDone = art::SpriteLibrary::LoadSome(kBudgetSeconds);
            return;
        }
        if (!LateAssets::arrived()) {
            return;
        }
        AudioSystem* audio = AudioSystem::Current();
        if (!_spritesDone) {
            _spritesDone = art::SpriteLibrary::LoadSome(kBudgetSeconds);
        } else if (!_clipsDone) {
            _clipsDone = SoundBank::LoadSome(kBudgetSeconds);
            // Scene loads may build their scene now: it finds every sprite and clip loaded.
            if (_clipsDone) {
                LateAssets::Ready();
            }
        } else if (audio != nullptr && _prepared < SoundBank::Get().All().size()) {
            if (audio->backend().Prepare(*SoundBank::Get().All()[_prepared], kBudgetSeconds)) {
                ++_prepared;
            }
        } else if (SoundBank::MenuTrackSynthesisedLater() && !_trackMade) {
            // A start on the menu music, which the game scene finishes if this scene goes first.
            _trackMade = SoundBank::LoadLateMenuTrack(kBudgetSeconds) != nullptr;
        } else {
            Destroy(gameObject());
        }
    }

private:
    static constexpr double kBudgetSeconds = 0.006;
    bool _firstFramePassed = false;
    bool _iconsDone = false;
    bool _spritesDone = false;
    bool _clipsDone = false;
    size_t _prepared = 0;
    bool _trackMade = false;
};

} // namespace

void BuildPreloaderScene(Scene& scene) {
    using namespace start_ui;
    scene.CreateObject("Main Camera");
    scene.CreateObject("clipPreloader").AddComponent<ClipPreloader>();
    GameObject& canvas = CreateCanvas(scene, "Canvas", 0);
    AddOverlay(scene, "background", canvas.transform(), {0.09f, 0.06f, 0.05f, 1.0f});
    AddText(CreatePlaced(scene, "logoText", canvas.transform(), {0.5f, 0.55f}, {1200.0f, 200.0f}), "BOTTLELINE", 140,
            true)
        .SetColor({0.96f, 0.86f, 0.62f, 1.0f});

    // Starts opaque: the loader's first frame shows it fully dark.
    GameObject& fadeCanvas = CreateCanvas(scene, "fadeCanvas", 100);
    Image& fadeImage = AddOverlay(scene, "fadeImage", fadeCanvas.transform(), {0.0f, 0.0f, 0.0f, 1.0f});

    auto& loader = scene.CreateObject("PLIXSceneLoader").AddComponent<plix::PLIXSceneLoader>();
    loader.sceneNameToLoad = kPrivacyScene;
    loader.sceneNameToLoadPrivacyAccepted = kGameScene;
    loader.fadeImage = &fadeImage;
}

} // namespace bl::content
