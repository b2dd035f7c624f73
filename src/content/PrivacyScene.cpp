/*
 * Lays out the privacy screen: a sheet with the policy's summary, an analytics checkbox, a link to
 * the full text and the buttons to accept or quit. The widgets are built first, because the
 * PLIXPrivacyPolicy component is then given pointers to the toggle and the fade image. Button
 * clicks and the scene's named handlers end in the same calls on that component and on the link
 * opener, so both routes behave alike. The file's AddButton gives the three buttons one look.
 */
#include "content/Scenes.h"
#include "content/ShapeSprites.h"
#include "content/StartScenes.h"
#include "content/UIBuild.h"
#include "content/art/Sprites.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIAutomation.h"
#include "plix/start/PLIXOpenLinkOnButtonClick.h"
#include "plix/start/PLIXPrivacyPolicy.h"

#include <optional>
#include <string>

namespace bl::content {
namespace {

// The line breaks are set by hand. Six lines in the 330 unit high text box leave 55 units for each
// line of size 32, so a longer text needs a taller box.
constexpr const char* kPolicySummary =
    lang::N_("Your progress and settings stay on this device.\n"
             "If you switch on usage analytics, the game also notes when a session starts\n"
             "and when a level starts and ends, with its result, to help us balance the levels.\n"
             "Nothing is collected while it is off; you can switch it off, or have the data\n"
             "collected so far deleted, at any time under PRIVACY in the menu.\n"
             "Achievements and best results go to the game services of your device.");

const glm::vec4 kBackground{0.16f, 0.11f, 0.08f, 1.0f};
const glm::vec4 kWine{0.55f, 0.08f, 0.16f, 1.0f};
const glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
const glm::vec4 kTick{0.2f, 0.55f, 0.2f, 1.0f};
const glm::vec4 kInk{0.22f, 0.14f, 0.08f, 1.0f};
const glm::vec4 kLabel{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// A plank button in `color` with a white label.
Button& AddButton(Scene& scene, const char* name, Transform& parent, glm::vec2 at, glm::vec2 size, std::string label,
                  glm::vec4 color) {
    using namespace start_ui;
    GameObject& object = CreatePlaced(scene, name, parent, at, size);
    Image& plank = object.AddComponent<Image>();
    plank.SetSprite(art::Sprites().Get("button"));
    // Sliced drawing keeps the sprite's borders at their own size, so one picture serves planks of
    // 760 x 100 and 420 x 110 without distorted corners.
    plank.SetType(ImageType::Sliced);
    plank.SetColor(color);
    Button& button = object.AddComponent<Button>();
    // The label is a child stretched over the plank, so it follows the button's size.
    AddText(CreateStretched(scene, "label", object.transform()), std::move(label), 40, true).SetColor(kLabel);
    return button;
}

} // namespace

// The lambdas below hold references to components of this scene, so they may run only while those
// objects exist.
void BuildPrivacyScene(Scene& scene) {
    using namespace start_ui;
    scene.CreateObject("Main Camera");
    GameObject& canvas = CreateCanvas(scene, "Canvas", 0);
    Transform& root = canvas.transform();
    AddOverlay(scene, "background", root, kBackground);
    // A sheet laid out for a 1920 x 1080 screen and fitted to the real one.
    Transform& layout = MakeFittedLayout(scene, "privacyLayout", root).transform();
    // Positions are anchors as fractions of the parent, while sizes are in layout units. The sheet
    // leaves 280 units of the 1920 free in width and 80 of the 1080 in height; on the sheet
    // itself, an anchor height of 0.61 means 610 of its 1000 units from the bottom.
    GameObject& sheetObject = CreatePlaced(scene, "policySheet", layout, {0.5f, 0.5f}, {1640.0f, 1000.0f});
    Image& sheet = sheetObject.AddComponent<Image>();
    sheet.SetSprite(art::Sprites().Get("privacyPanel"));
    sheet.SetType(ImageType::Sliced);
    // The sheet is only a backdrop, so it stays out of pointer hits.
    sheet.SetRaycastTarget(false);
    Transform& page = sheetObject.transform();

    AddText(CreatePlaced(scene, "titleText", page, {0.5f, 0.87f}, {1400.0f, 120.0f}), "PRIVACY", 84, true)
        .SetColor(kInk);
    AddText(CreatePlaced(scene, "policyText", page, {0.5f, 0.61f}, {1480.0f, 330.0f}), kPolicySummary, 32)
        .SetColor(kInk);

    // The analytics choice: off until the player switches it on.
    GameObject& toggleObject = CreatePlaced(scene, "analyticsOptInToggle", page, {0.27f, 0.36f}, {84.0f, 84.0f});
    Image& box = toggleObject.AddComponent<Image>();
    box.SetSprite(art::Sprites().Get("button"));
    box.SetType(ImageType::Sliced);
    box.SetColor(kWhite);
    Toggle& toggle = toggleObject.AddComponent<Toggle>();
    GameObject& check = CreatePlaced(scene, "checkmark", toggleObject.transform(), {0.5f, 0.5f}, {64.0f, 64.0f});
    Image& checkmark = check.AddComponent<Image>();
    checkmark.SetSprite(TickIcon());
    checkmark.SetColor(kTick);
    // The tick lies over the box; without this it could take the press meant for the toggle
    // beneath it.
    checkmark.SetRaycastTarget(false);
    toggle.SetGraphic(&checkmark);
    // Set without notifying, so that building the scene does not look like a choice made by the
    // player.
    toggle.SetIsOnWithoutNotify(false);
    Text& optInLabel = AddText(CreatePlaced(scene, "analyticsOptInLabel", page, {0.575f, 0.36f}, {840.0f, 84.0f}),
                               "Share anonymous usage data", 40, true);
    optInLabel.SetColor(kInk);
    optInLabel.SetAlignment(TextAnchor::MiddleLeft);

    Button& link = AddButton(scene, "privacyPolicyLinkButton", page, {0.5f, 0.235f}, {760.0f, 100.0f},
                             lang::N_("Read the full privacy policy"), kWood);
    // Sits on the button's own object, so the click handler's reference to it lasts as long as the
    // button.
    auto& opener = link.gameObject().AddComponent<plix::PLIXOpenLinkOnButtonClick>();
    // The policy in the language in use when the link is followed.
    link.onClick.Add([&opener] { opener.OpenLink(PrivacyPolicyURL()); });

    Button& accept =
        AddButton(scene, "acceptButton", page, {0.68f, 0.105f}, {420.0f, 110.0f}, lang::N_("Accept"), kWine);
    Button& quit =
        AddButton(scene, "quitButton", page, {0.32f, 0.105f}, {420.0f, 110.0f}, lang::N_("Quit"), kWood);

    // Sort order 100 puts the fade above the page's canvas at 0. The image starts fully
    // transparent, and AddOverlay keeps it out of pointer hits, so the buttons under it still
    // work.
    GameObject& fadeCanvas = CreateCanvas(scene, "fadeCanvas", 100);
    Image& fadeInImage = AddOverlay(scene, "fadeInImage", fadeCanvas.transform(), {0.0f, 0.0f, 0.0f, 0.0f});

    auto& policy = scene.CreateObject("PLIXPrivacyPolicy").AddComponent<plix::PLIXPrivacyPolicy>();
    // Leads back to the start scene, whose loader has the game scene as its target for an accepted
    // policy.
    policy.sceneNameToLoad = kPreloaderScene;
    policy.analyticsOptInToggle = &toggle;
    policy.fadeInImage = &fadeInImage;

    accept.onClick.Add([&policy] { policy.AcceptButtonClicked(); });
    quit.onClick.Add([&policy] { policy.QuitButtonClicked(); });
    // The named handlers ignore the optional number, except for the toggle's, which reads its
    // wanted state from it.
    scene.BindHandler("AcceptButtonClicked", [&policy](std::optional<int>) { policy.AcceptButtonClicked(); });
    scene.BindHandler("QuitButtonClicked", [&policy](std::optional<int>) { policy.QuitButtonClicked(); });
    scene.BindHandler("OpenLink", [&opener](std::optional<int>) { opener.OpenLink(PrivacyPolicyURL()); });
    // Any value but 0 asks for on; 0 or no value asks for off. The change goes through the
    // player's path rather than being set directly, and a non-empty result is the reason it
    // failed.
    scene.BindHandler("toggle:analyticsOptInToggle", [](std::optional<int> on) {
        if (const std::string problem = FlipToggleAsPlayer("analyticsOptInToggle", on.value_or(0) != 0);
            !problem.empty()) {
            Log::Warning("PrivacyPolicy: " + problem);
        }
    });
    MakeFrameRateOverlay(scene);
}

} // namespace bl::content
