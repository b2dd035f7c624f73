// Puts the painted sprites on the game scene's canvases.
#include "content/GameScreens.h"
#include "content/UIBuild.h"
#include "content/art/Art.h"
#include "content/art/Sprites.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace bl::content::art {
namespace {

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Tolerates a null image, so callers can pass GetComponent's result unchecked. The colour is
// replaced too: unless a tint is given, any earlier tint gives way to white.
void Show(Image* image, const char* sprite, glm::vec4 color = kWhite) {
    if (image == nullptr) {
        return;
    }
    image->SetSprite(Sprites().Get(sprite));
    image->SetColor(color);
}

// Every plain button under `root` becomes a plank in its own colour.
void DressButtons(Transform& root) {
    // An image that already has a sprite is left alone, so buttons given their own picture earlier
    // keep it. The colour is not touched here.
    if (root.gameObject().GetComponent<Button>() != nullptr) {
        if (Image* image = root.gameObject().GetComponent<Image>();
            image != nullptr && image->sprite() == nullptr) {
            image->SetSprite(Sprites().Get("button"));
            image->SetType(ImageType::Sliced);
        }
    }
    // Goes below buttons as well, so a button nested in another is still reached.
    for (Transform* child : root.children()) {
        DressButtons(*child);
    }
}

} // namespace

// Expects `screens` to be filled in: apart from the images handed straight to Show, its pointers
// are used unchecked. Objects looked up by name may be absent and are then skipped.
void DressScreens(Scene& scene, const GameScreens& screens) {
    for (RectTransform* button : {screens.wineActionButton, screens.waterActionButton}) {
        Image* image = button->gameObject().GetComponent<Image>();
        // Sets the sprite without Show, which would reset the button's colour and its opacity to
        // full white.
        image->SetSprite(
            Sprites().Get(button == screens.wineActionButton ? "wineActionButton" : "waterActionButton"));
        image->SetPreserveAspect(true);
    }
    if (GameObject* pause = scene.Find("pauseButton")) {
        Show(pause->GetComponent<Image>(), "pauseButton");
        if (GameObject* label = scene.Find("pauseButtonLabel")) {
            label->SetActive(false);
        }
    }

    Show(screens.paperImage, "paper");
    screens.shineImage->SetSprite(Sprites().Get("shine"));
    for (Image* bottle : {screens.bottle1Image, screens.bottle2Image, screens.bottle3Image}) {
        Show(bottle, "rankBottle");
        bottle->SetPreserveAspect(true);
    }
    // The silhouette sprite is plain white, so this tint alone makes it a faint brown shape, at
    // 22% opacity.
    for (Transform* shape : screens.bottleBGsGo->transform().children()) {
        Show(shape->gameObject().GetComponent<Image>(), "rankBottleBG", {0.25f, 0.15f, 0.08f, 0.22f});
    }
    Show(screens.volmScoreImage, "volmScore");
    screens.volmScoreImage->SetPreserveAspect(true);
    for (Transform* failed : screens.volmFailedImages->transform().children()) {
        Show(failed->gameObject().GetComponent<Image>(), "volmFailed");
    }

    // The end screen: the ship sailing into the sunset behind the title, a trophy under it.
    if (GameObject* background = scene.Find("endBackground")) {
        Show(background->GetComponent<Image>(), "endBackground");
    }
    // Without the layout object the trophy hangs directly from the end canvas.
    GameObject* endLayout = scene.Find("endLayout");
    Transform& trophyParent = endLayout != nullptr ? endLayout->transform() : screens.endCanvas->transform();
    Image& trophy = MakeImage(scene, "endTrophy", trophyParent, Centered({0.0f, -20.0f}, {300.0f, 300.0f}), kWhite);
    Show(&trophy, "endTrophy");
    // The trophy is decoration and must not take clicks meant for what lies under it.
    trophy.SetRaycastTarget(false);

}

// The named panels come first: once they have a sprite, DressButtons passes over them, even if one
// is a button.
void DressLateScreens(Scene& scene) {
    for (auto [image, sprite] : {std::pair{"howToPaper", "howToPanel"}, std::pair{"privacySettingsPaper", "privacyPanel"},
                                 std::pair{"ratingPromptPaper", "panel"}, std::pair{"analyticsOptInToggle", "button"}}) {
        if (GameObject* object = scene.Find(image); object != nullptr && object->GetComponent<Image>() != nullptr) {
            Show(object->GetComponent<Image>(), sprite);
            object->GetComponent<Image>()->SetType(ImageType::Sliced);
        }
    }
    // Starts from root canvases, since the recursion reaches canvases nested in them.
    for (const auto& object : scene.objects()) {
        if (object->transform().parent() == nullptr && object->GetComponent<bl::Canvas>() != nullptr) {
            DressButtons(object->transform());
        }
    }
}

} // namespace bl::content::art
