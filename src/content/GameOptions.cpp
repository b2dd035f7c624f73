/*
 * Builds the menu's options: the switches and corner buttons on the menu canvas, the how-to,
 * privacy and controls panels over it, and the rating prompt on a canvas of its own. Buttons are
 * given handler names, so what a press does is decided by whoever registers those names with the
 * scene. BuildGameOptions makes the icon pairs first, since MakeSwitch needs one to start with,
 * then the menu's buttons, then the panels, which share MakePanel for their dim and sheet. What
 * must change later, such as icons, the toggle and the resolution text, is returned as pointers in
 * GameOptions.
 */
#include "content/GameOptions.h"

#include "content/ShapeSprites.h"
#include "content/UIBuild.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/ControlsPanel.h"

#include <string>

namespace bl::content {
namespace {

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
constexpr glm::vec4 kSea{0.12f, 0.33f, 0.55f, 1.0f};
constexpr glm::vec4 kWine{0.55f, 0.08f, 0.16f, 1.0f};
constexpr glm::vec4 kPaper{0.96f, 0.91f, 0.78f, 1.0f};
constexpr glm::vec4 kInk{0.22f, 0.14f, 0.08f, 1.0f};
// Black at 60 percent, so the screen under a panel or prompt stays faintly visible.
constexpr glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.6f};
constexpr glm::vec4 kTick{0.2f, 0.55f, 0.2f, 1.0f};
// Over the menu's own buttons, under every other screen.
constexpr int kPanelOrder = 5;
// Over every screen, the logbook's included; only the fade is above it.
constexpr int kRatingOrder = 60;

// Shortens the calls below, which take a parent's transform where the code holds its object.
Transform& T(GameObject& go) { return go.transform(); }

// The menu's corner buttons carry longer words than the main ones.
Button& WithLabelSize(Button& button, int fontSize) {
    // Relies on the label being the button's first child. A button without children, or whose
    // first child has no Text, keeps its size, and the same button comes back so that the call can
    // wrap MakeButton.
    if (Transform* label = button.transform().GetChild(0)) {
        if (Text* text = label->gameObject().GetComponent<Text>()) {
            text->SetFontSize(fontSize);
        }
    }
    return button;
}

// A round switch: a wooden disc that takes the press, with the icon image the controller swaps on it, and its
// caption under it. The switches stand 160 px apart and their captions share that width; at 20 px the
// longest, LESS MOTION, keeps to one line with room to spare on either side.
constexpr int kSwitchCaptionSize = 20;

// Returns the icon and not the disc, because the icon is what changes when the setting does. `x`
// is the disc's left edge measured from the menu's left side, and `onSprite` is merely the picture
// shown first, which need not be the one for on.
Image& MakeSwitch(Scene& scene, Transform& menu, const std::string& name, const std::string& label, float x,
                  const std::string& handler, const std::shared_ptr<const Sprite>& onSprite) {
    Button& disc = MakeButton(scene, name + "Switch", menu, Corner({0.0f, 0.0f}, {x, 80.0f}, {120.0f, 120.0f}), "",
                              handler, kWood);
    // One disc for every switch, drawn once per run.
    static const std::shared_ptr<const Sprite> discSprite = ShapeSprite(
        "switchDisc", 128, 128, [](glm::vec2 p) { return CircleDistance(p, glm::vec2(64.0f), 62.0f); });
    // The cast is unchecked, so it holds only as long as MakeButton gives the button an Image as
    // its target graphic. The circle's radius of 62 in a 128 px sprite leaves 2 px around it for a
    // soft edge.
    static_cast<Image*>(disc.targetGraphic())->SetSprite(discSprite);
    Image& icon = MakeImage(scene, name, disc.transform(), Centered({0.0f, 0.0f}, {84.0f, 84.0f}), kWhite);
    icon.SetSprite(onSprite);
    // The icon covers the middle of the disc, so it must let presses through to the button
    // beneath.
    icon.SetRaycastTarget(false);
    // The caption hangs on the menu beside the disc, not inside it. With x = 40 the disc spans 40
    // to 160 and the caption 20 to 180, both centred on 100; the next switch at 200 has its
    // caption from 180 to 340, so neighbours touch but never overlap.
    MakeText(scene, name + "Label", menu, Corner({0.0f, 0.0f}, {x - 20.0f, 30.0f}, {160.0f, 44.0f}), label,
             kSwitchCaptionSize, TextAnchor::MiddleCenter)
        .SetColor(kWhite);
    return icon;
}

// A panel over the menu: a dimmed screen that keeps presses from the menu, and a sheet of paper.
Transform& MakePanel(Scene& scene, GameObject& wrapper, const std::string& name, glm::vec2 size,
                     const std::string& title) {
    // The wrapper gets a canvas of its own with overridden sorting, so the panel is ordered by
    // kPanelOrder and not by its place among the menu's children. Each wrapper should therefore
    // pass through here once.
    Canvas& canvas = wrapper.AddComponent<Canvas>();
    canvas.SetOverrideSorting(true);
    canvas.SetSortOrder(kPanelOrder);
    // Unlike the icons, the dim stays a raycast target; that is what stops presses from reaching
    // the menu.
    MakeImage(scene, name + "Dim", T(wrapper), Stretched(), kDim);
    // The sheet is laid out for a 1920 x 1080 screen and fitted to the real one; the dim covers it all.
    Transform& layout = T(MakeFittedLayout(scene, name + "Layout", T(wrapper)));
    Image& paper = MakeImage(scene, name + "Paper", layout, Centered({0.0f, 0.0f}, size), kPaper);
    // The title leaves 40 px of paper on each side: a sheet 1560 px wide gives it 1480 px.
    MakeText(scene, name + "Title", paper.transform(), Corner({0.5f, 1.0f}, {0.0f, -30.0f}, {size.x - 80.0f, 100.0f}),
             title, 72, TextAnchor::MiddleCenter)
        .SetColor(kInk);
    // Callers get the sheet and not the wrapper, so the offsets of their contents count from the
    // paper's edges and scale with it.
    return paper.transform();
}

void BuildHowTo(Scene& scene, GameObject& wrapper) {
    Transform& paper = MakePanel(scene, wrapper, "howTo", {1560.0f, 940.0f}, lang::N_("HOW TO PLAY"));
    // N_ only marks the strings for translation and leaves them in English here. Some sentences
    // run over two entries, such as the one about misses, so the order matters and a translation
    // has to read on from one line to the next.
    const char* lines[] = {
        lang::N_("The bartender slides a long row of wine and water along the bar to the captain."),
        lang::N_("WINE button or RIGHT ARROW: the captain drinks the wine standing in front of him."),
        lang::N_("WATER button or LEFT ARROW: he smashes the water standing in front of him."),
        lang::N_("A press that finds nothing of its kind in front of him is a miss,"),
        lang::N_("and two misses within a second block both buttons for three seconds."),
        lang::N_("A bottle left alone slides past him, and his wife drinks every water that passes."),
        lang::N_("The level is lost when she drinks a third water,"),
        lang::N_("or when more than half of the bottles have slid past."),
        lang::N_("The two buttons move about the screen in every level: keep your eyes on them!"),
        lang::N_("Pause with the II button or Escape. Finish a level to unlock the next one."),
    };
    // Offsets run down from the sheet's top edge. Ten lines at a step of 60 px put the last at
    // -690, ending at -746, while the close button's top is at -800 on the 940 px sheet. An
    // eleventh line would end at -806 and run into the button, so adding one means a taller sheet
    // or a smaller step.
    float y = -150.0f;
    int index = 0;
    for (const char* line : lines) {
        MakeText(scene, "howToLine" + std::to_string(index++), paper,
                 Corner({0.5f, 1.0f}, {0.0f, y}, {1480.0f, 56.0f}), line, 30, TextAnchor::MiddleCenter)
            .SetColor(kInk);
        y -= 60.0f;
    }
    MakeButton(scene, "howToCloseButton", paper, Corner({0.5f, 0.0f}, {0.0f, 40.0f}, {320.0f, 100.0f}), "CLOSE",
               "HowToClosed", kWood);
}

void BuildPrivacy(Scene& scene, GameObject& wrapper, GameOptions& options) {
    Transform& paper =
        MakePanel(scene, wrapper, "privacySettings", {1240.0f, 820.0f}, lang::N_("PRIVACY SETTINGS"));

    // The opt-in: a box with a tick while on.
    GameObject& box = MakeElement(scene, "analyticsOptInToggle", paper, Corner({0.0f, 1.0f}, {90.0f, -190.0f}, {96.0f, 96.0f}));
    // The box's image and its toggle sit on the same object, so the white square is the area that
    // takes the press.
    box.AddComponent<Image>().SetColor(kWhite);
    Toggle& toggle = box.AddComponent<Toggle>();
    Image& tick = MakeImage(scene, "analyticsOptInToggleTick", T(box), Centered({0.0f, 0.0f}, {80.0f, 80.0f}), kTick);
    tick.SetSprite(TickIcon());
    // The tick lies over the box and would otherwise take the presses meant for the toggle.
    tick.SetRaycastTarget(false);
    toggle.SetGraphic(&tick);
    // Sharing starts off until the player chooses it. The value is set without a notification, so
    // building the panel does not count as a choice; a saved choice has to be put in later through
    // `analyticsOptInToggle`.
    toggle.SetIsOnWithoutNotify(false);
    // The handler takes a number, so on becomes 1 and off becomes 0. It is looked up at each
    // change, which lets it be registered after the panel is built, and the scene is held by
    // reference and must outlive the toggle.
    toggle.onValueChanged.Add([&scene](bool on) {
        if (const Scene::Handler* handler = scene.FindHandler("ToggleAnalyticsOptIn")) {
            (*handler)(on ? 1 : 0);
        } else {
            Log::Warning("toggle: no handler 'ToggleAnalyticsOptIn'");
        }
    });
    options.analyticsOptInToggle = &toggle;
    MakeText(scene, "analyticsOptInLabel", paper, Corner({0.0f, 1.0f}, {220.0f, -190.0f}, {920.0f, 60.0f}),
             "SHARE ANONYMOUS USAGE DATA", 44, TextAnchor::MiddleLeft)
        .SetColor(kInk);
    MakeText(scene, "analyticsOptInNote", paper, Corner({0.0f, 1.0f}, {220.0f, -250.0f}, {960.0f, 50.0f}),
             "Which levels you start and how they end, to tune the game.", 26, TextAnchor::MiddleLeft)
        .SetColor(kInk);

    // A white button with a wine label, the reverse of the coloured buttons around it, sets the
    // erasing apart from the rest of the panel.
    Button& erase = MakeButton(scene, "deleteDataButton", paper, Corner({0.5f, 1.0f}, {0.0f, -400.0f}, {520.0f, 110.0f}),
                               "DELETE MY DATA", "DeleteAnalyticsData", kWhite);
    if (Transform* label = erase.transform().GetChild(0)) {
        label->gameObject().GetComponent<Text>()->SetColor(kWine);
    }
    // Both the button and its image are handed out, so that the holder can change its behaviour
    // and its look separately.
    options.deleteDataButton = &erase;
    options.deleteDataImage = erase.gameObject().GetComponent<Image>();
    MakeText(scene, "deleteDataNote", paper, Corner({0.5f, 1.0f}, {0.0f, -530.0f}, {1100.0f, 50.0f}),
             "Withdraws your consent and erases the usage data collected so far.", 26, TextAnchor::MiddleCenter)
        .SetColor(kInk);

    MakeButton(scene, "privacySettingsCloseButton", paper, Corner({0.5f, 0.0f}, {0.0f, 40.0f}, {320.0f, 100.0f}),
               "CLOSE", "PrivacySettingsClosed", kWood);
}

// The controls panel: an entry for each action, with its key and its gamepad button, that waits for the
// next key or button when pressed.
game::ControlsPanel& BuildControls(Scene& scene, GameObject& wrapper) {
    // The ControlsPanel component goes on the wrapper itself, so it is active exactly when the
    // panel is shown, and it is returned for GameOptions to keep.
    Transform& paper = MakePanel(scene, wrapper, "controls", {1240.0f, 860.0f}, lang::N_("CONTROLS"));
    auto& panel = wrapper.AddComponent<game::ControlsPanel>();
    // Each x is the middle of a 370 px caption: 575 gives 390 to 760 and 965 gives 780 to 1150,
    // over the left and right halves of the entries, which span 390 to 1160. The test against 700
    // only picks the object's name, so moving a column across 700 would give both captions the
    // same name.
    for (auto [caption, x] :
         {std::pair{lang::N_("KEYBOARD"), 575.0f}, std::pair{lang::N_("GAMEPAD"), 965.0f}}) {
        MakeText(scene, std::string("controls") + (x < 700.0f ? "Keyboard" : "Gamepad") + "Caption", paper,
                 Corner({0.0f, 1.0f}, {x - 185.0f, -150.0f}, {370.0f, 50.0f}), caption, 30, TextAnchor::MiddleCenter)
            .SetColor(kInk);
    }
    struct Entry {
        const char* name;
        const char* label;
        const char* handler;
    };
    // The position in this list is the slot in the panel's `keyTexts` and `buttonTexts`: 0 for
    // drink, 1 for smash, 2 for pause. Reordering the entries moves the texts to other slots, and
    // a new entry needs a slot in both arrays.
    const Entry entries[] = {{"Drink", lang::N_("DRINK"), "BindDrink"},
                             {"Smash", lang::N_("SMASH"), "BindSmash"},
                             {"Pause", lang::N_("PAUSE"), "BindPause"}};
    // Rows of 100 px at a step of 120 px start at -210, -330 and -450, so the last ends at -550,
    // 50 px above the note at -600.
    float y = -210.0f;
    for (size_t i = 0; i < std::size(entries); ++i) {
        const std::string name = std::string("controls") + entries[i].name;
        MakeText(scene, name + "Label", paper, Corner({0.0f, 1.0f}, {90.0f, y}, {280.0f, 100.0f}), entries[i].label, 44,
                 TextAnchor::MiddleLeft)
            .SetColor(kInk);
        Button& entry = MakeButton(scene, name + "Button", paper, Corner({0.0f, 1.0f}, {390.0f, y}, {770.0f, 100.0f}),
                                   "", entries[i].handler, kWood);
        // Key and gamepad button share one press area: each text fills half of the 770 px entry
        // and lets presses through, so a press on either half calls the same handler. Both start
        // empty and are filled through the panel.
        Text& key = MakeText(scene, name + "KeyText", entry.transform(),
                             Corner({0.0f, 0.0f}, {0.0f, 0.0f}, {385.0f, 100.0f}), "", 34, TextAnchor::MiddleCenter);
        key.SetColor(kWhite);
        key.SetRaycastTarget(false);
        Text& button = MakeText(scene, name + "ButtonText", entry.transform(),
                                Corner({1.0f, 0.0f}, {0.0f, 0.0f}, {385.0f, 100.0f}), "", 34, TextAnchor::MiddleCenter);
        button.SetColor(kWhite);
        button.SetRaycastTarget(false);
        panel.keyTexts[i] = &key;
        panel.buttonTexts[i] = &button;
        y -= 120.0f;
    }
    MakeText(scene, "controlsNote", paper, Corner({0.5f, 1.0f}, {0.0f, -600.0f}, {1100.0f, 50.0f}),
             "Press an entry, then the key or button you want for it. Escape cancels.", 26, TextAnchor::MiddleCenter)
        .SetColor(kInk);
    // Offsets of 190 px either side of the middle with widths of 320 px leave 60 px between RESET
    // and CLOSE.
    MakeButton(scene, "controlsResetButton", paper, Corner({0.5f, 0.0f}, {-190.0f, 40.0f}, {320.0f, 100.0f}), "RESET",
               "ResetControls", kSea);
    MakeButton(scene, "controlsCloseButton", paper, Corner({0.5f, 0.0f}, {190.0f, 40.0f}, {320.0f, 100.0f}), "CLOSE",
               "ControlsClosed", kWood);
    return panel;
}

} // namespace

// Builds the prompt on its own canvas, independent of the menu, so that it can appear over
// whichever screen is open. The caller keeps the returned object and activates it to show the
// prompt.
GameObject& BuildRatingPrompt(Scene& scene) {
    GameObject& prompt = MakeCanvas(scene, "ratingPromptCanvas", kRatingOrder);
    MakeImage(scene, "ratingPromptDim", T(prompt), Stretched(), kDim);
    Transform& layout = T(MakeFittedLayout(scene, "ratingPromptLayout", T(prompt)));
    Image& paper = MakeImage(scene, "ratingPromptPaper", layout, Centered({0.0f, 0.0f}, {1200.0f, 620.0f}), kPaper);
    Transform& sheet = paper.transform();
    MakeText(scene, "ratingPromptTitle", sheet, Corner({0.5f, 1.0f}, {0.0f, -40.0f}, {1100.0f, 100.0f}),
             "ENJOYING THE VOYAGE?", 72, TextAnchor::MiddleCenter)
        .SetColor(kInk);
    MakeText(scene, "ratingPromptText", sheet, Corner({0.5f, 1.0f}, {0.0f, -170.0f}, {1100.0f, 60.0f}),
             "Would you rate Bottleline? It takes a moment and helps the captain a lot.", 36,
             TextAnchor::MiddleCenter)
        .SetColor(kInk);
    // Three buttons 330 px wide at a step of 370 px leave gaps of 40 px and reach from -535 to
    // 535, within the sheet's 1200 px.
    MakeButton(scene, "ratingRateButton", sheet, Corner({0.5f, 0.0f}, {-370.0f, 60.0f}, {330.0f, 110.0f}), "RATE",
               "RatingRateClicked", kWine);
    MakeButton(scene, "ratingLaterButton", sheet, Corner({0.5f, 0.0f}, {0.0f, 60.0f}, {330.0f, 110.0f}), "LATER",
               "RatingLaterClicked", kWood);
    MakeButton(scene, "ratingNoThanksButton", sheet, Corner({0.5f, 0.0f}, {370.0f, 60.0f}, {330.0f, 110.0f}),
               "NO THANKS", "RatingNoThanksClicked", kWood);
    // Hidden last, once all its parts are in place; an inactive canvas neither shows nor catches
    // presses.
    prompt.SetActive(false);
    return prompt;
}

// The how-to and privacy wrappers come from the caller and keep the active state they arrive with;
// only the controls wrapper is made and hidden here.
GameOptions BuildGameOptions(Scene& scene, GameObject& menuCanvas, GameObject& howToWrapper,
                             GameObject& privacySettingsWrapper) {
    GameOptions options;
    Transform& menu = T(menuCanvas);

    // In each pair index 0 is the picture for on and index 1 the one for off; code that swaps the
    // icons has to keep to this order.
    options.toggleMusicSprites = {MusicIcon(true), MusicIcon(false)};
    options.toggleAudioSprites = {SoundIcon(true), SoundIcon(false)};
    options.toggleHapticsSprites = {VibrationIcon(true), VibrationIcon(false)};
    options.toggleMusicImage =
        &MakeSwitch(scene, menu, "toggleMusicImage", "MUSIC", 40.0f, "ToggleMusicClicked", options.toggleMusicSprites[0]);
    options.toggleAudioImage =
        &MakeSwitch(scene, menu, "toggleAudioImage", "SOUND", 200.0f, "ToggleAudioClicked", options.toggleAudioSprites[0]);
    options.toggleHapticsImage = &MakeSwitch(scene, menu, "toggleHapticsImage", "VIBRATION", 360.0f,
                                             "ToggleHapticsClicked", options.toggleHapticsSprites[0]);
    options.toggleReducedMotionSprites = {ReducedMotionIcon(true), ReducedMotionIcon(false)};
    // This switch starts with the off picture, index 1, while the other three start with on:
    // motion is not reduced until the player asks for it.
    options.toggleReducedMotionImage = &MakeSwitch(scene, menu, "toggleReducedMotionImage", "LESS MOTION", 520.0f,
                                                   "ToggleReducedMotion", options.toggleReducedMotionSprites[1]);

    // The three buttons on the left are 100 px high at a step of 120 px, which leaves 20 px
    // between them.
    WithLabelSize(MakeButton(scene, "howToButton", menu, Corner({0.0f, 1.0f}, {40.0f, -40.0f}, {330.0f, 100.0f}), "HOW TO PLAY",
               "HowToOpened", kSea), 36);
    WithLabelSize(MakeButton(scene, "privacySettingsButton", menu, Corner({0.0f, 1.0f}, {40.0f, -160.0f}, {330.0f, 100.0f}),
               "PRIVACY", "PrivacySettingsOpened", kSea), 36);
    WithLabelSize(MakeButton(scene, "controlsButton", menu, Corner({0.0f, 1.0f}, {40.0f, -280.0f}, {330.0f, 100.0f}),
               "CONTROLS", "ControlsOpened", kSea), 36);

    Button& resolution = MakeButton(scene, "resolutionButton", menu, Corner({1.0f, 1.0f}, {-40.0f, -40.0f}, {330.0f, 100.0f}),
                                    "", "ResolutionChange", kSea);
    // The button has no label of its own; this separate text, filled later through
    // `resolutionText`, shows the value, and the fixed word stands in the caption below.
    options.resolutionText = &MakeText(scene, "resolutionText", resolution.transform(), Stretched(), "", 44,
                                       TextAnchor::MiddleCenter);
    options.resolutionText->SetColor(kWhite);
    // The button ends 140 px below the top edge, so its caption starts 6 px under it; the language
    // button and its caption repeat the spacing 160 px lower.
    MakeText(scene, "resolutionCaption", menu, Corner({1.0f, 1.0f}, {-40.0f, -146.0f}, {330.0f, 40.0f}),
             "RESOLUTION", 28, TextAnchor::MiddleCenter)
        .SetColor(kWhite);

    // The language button shows the language in use by its own name, and steps to the next one.
    Button& language =
        MakeButton(scene, "languageButton", menu, Corner({1.0f, 1.0f}, {-40.0f, -200.0f}, {330.0f, 100.0f}),
                   "", "LanguageClicked", kSea);
    Text& languageName =
        MakeText(scene, "languageText", language.transform(), Stretched(), "", 36, TextAnchor::MiddleCenter);
    languageName.SetColor(kWhite);
    // TRANSLATORS: the language's own name, as its speakers write it (DEUTSCH, FRANÇAIS, 日本語).
    languageName.SetLocalized([] { return lang::TrContext("language", "ENGLISH"); });
    MakeText(scene, "languageCaption", menu, Corner({1.0f, 1.0f}, {-40.0f, -306.0f}, {330.0f, 40.0f}),
             "LANGUAGE", 28, TextAnchor::MiddleCenter)
        .SetColor(kWhite);

    // Measured from the bottom edge, so the achievements at 170 stand above the leaderboard, which
    // ends at 140.
    WithLabelSize(MakeButton(scene, "achievementsButton", menu, Corner({1.0f, 0.0f}, {-40.0f, 170.0f}, {330.0f, 100.0f}),
               "ACHIEVEMENTS", "OpenAchievements", kWood), 32);
    WithLabelSize(MakeButton(scene, "leaderboardButton", menu, Corner({1.0f, 0.0f}, {-40.0f, 40.0f}, {330.0f, 100.0f}),
               "LEADERBOARD", "OpenHighscores", kWood), 32);

    BuildHowTo(scene, howToWrapper);
    BuildPrivacy(scene, privacySettingsWrapper, options);
    GameObject& controls = MakeElement(scene, "controlsWrapper", menu, Stretched());
    options.controlsPanel = &BuildControls(scene, controls);
    // Hidden only after BuildControls has filled it; `controlsWrapper` is what has to be activated
    // to open the panel.
    controls.SetActive(false);
    options.controlsWrapper = &controls;
    return options;
}

} // namespace bl::content
