#include "content/Scenes.h"
#include "content/StartScenes.h"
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

constexpr const char* kPolicySummary =
    "Your progress and settings stay on this device.\n"
    "If you switch on usage analytics, the game also notes when a session starts and when a level starts\n"
    "and ends, with its result, to help us balance the levels. Nothing is collected while it is off;\n"
    "you can switch it off or have the collected data deleted at any time under Options.\n"
    "Achievements and the best value go to the game services of your device.";

const glm::vec4 kPanel{0.16f, 0.11f, 0.08f, 1.0f};
const glm::vec4 kButton{0.55f, 0.20f, 0.16f, 1.0f};
const glm::vec4 kInk{0.96f, 0.92f, 0.84f, 1.0f};

Button& AddButton(Scene& scene, const char* name, Transform& parent, glm::vec2 at, glm::vec2 size, std::string label) {
    using namespace start_ui;
    GameObject& object = CreatePlaced(scene, name, parent, at, size);
    object.AddComponent<Image>().SetColor(kButton);
    Button& button = object.AddComponent<Button>();
    AddText(CreateStretched(scene, "label", object.transform()), std::move(label), 40, true).SetColor(kInk);
    return button;
}

} // namespace

void BuildPrivacyScene(Scene& scene) {
    using namespace start_ui;
    scene.CreateObject("Main Camera");
    GameObject& canvas = CreateCanvas(scene, "Canvas", 0);
    Transform& root = canvas.transform();
    AddOverlay(scene, "background", root, kPanel);
    AddText(CreatePlaced(scene, "titleText", root, {0.5f, 0.86f}, {1400.0f, 120.0f}), "PRIVACY", 84, true)
        .SetColor(kInk);
    AddText(CreatePlaced(scene, "policyText", root, {0.5f, 0.60f}, {1600.0f, 360.0f}), kPolicySummary, 32)
        .SetColor(kInk);

    // The analytics choice: off until the player switches it on.
    GameObject& toggleObject = CreatePlaced(scene, "analyticsOptInToggle", root, {0.34f, 0.36f}, {72.0f, 72.0f});
    toggleObject.AddComponent<Image>().SetColor(kInk);
    Toggle& toggle = toggleObject.AddComponent<Toggle>();
    GameObject& check = CreatePlaced(scene, "checkmark", toggleObject.transform(), {0.5f, 0.5f}, {48.0f, 48.0f});
    Image& checkmark = check.AddComponent<Image>();
    checkmark.SetColor(kButton);
    checkmark.SetRaycastTarget(false);
    toggle.SetGraphic(&checkmark);
    toggle.SetIsOnWithoutNotify(false);
    AddText(CreatePlaced(scene, "analyticsOptInLabel", root, {0.53f, 0.36f}, {900.0f, 72.0f}),
            "Share anonymous usage data", 36)
        .SetColor(kInk);

    Button& link = AddButton(scene, "privacyPolicyLinkButton", root, {0.5f, 0.24f}, {720.0f, 80.0f},
                             "Read the full privacy policy");
    auto& opener = link.gameObject().AddComponent<plix::PLIXOpenLinkOnButtonClick>();
    const std::string url = PrivacyPolicyURL();
    link.onClick.Add([&opener, url] { opener.OpenLink(url); });

    Button& accept = AddButton(scene, "acceptButton", root, {0.64f, 0.10f}, {420.0f, 110.0f}, "Accept");
    Button& quit = AddButton(scene, "quitButton", root, {0.36f, 0.10f}, {420.0f, 110.0f}, "Quit");

    GameObject& fadeCanvas = CreateCanvas(scene, "fadeCanvas", 100);
    Image& fadeInImage = AddOverlay(scene, "fadeInImage", fadeCanvas.transform(), {0.0f, 0.0f, 0.0f, 0.0f});

    auto& policy = scene.CreateObject("PLIXPrivacyPolicy").AddComponent<plix::PLIXPrivacyPolicy>();
    policy.sceneNameToLoad = kPreloaderScene;
    policy.analyticsOptInToggle = &toggle;
    policy.fadeInImage = &fadeInImage;

    accept.onClick.Add([&policy] { policy.AcceptButtonClicked(); });
    quit.onClick.Add([&policy] { policy.QuitButtonClicked(); });
    scene.BindHandler("AcceptButtonClicked", [&policy](std::optional<int>) { policy.AcceptButtonClicked(); });
    scene.BindHandler("QuitButtonClicked", [&policy](std::optional<int>) { policy.QuitButtonClicked(); });
    scene.BindHandler("OpenLink", [&opener, url](std::optional<int>) { opener.OpenLink(url); });
    scene.BindHandler("toggle:analyticsOptInToggle", [](std::optional<int> on) {
        if (const std::string problem = FlipToggleAsPlayer("analyticsOptInToggle", on.value_or(0) != 0);
            !problem.empty()) {
            Log::Warning("PrivacyPolicy: " + problem);
        }
    });
}

} // namespace bl::content
