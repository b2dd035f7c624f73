/*
 * Builds the seven screen canvases: menu, game, pause, result, end, book and fade.
 * BuildGameScreens passes one GameScreens through a builder for each canvas; each creates its
 * objects and stores the pointers that later code needs. Art is applied once all of them exist,
 * and BuildGameScene then copies the pointers into the GameController. Buttons here carry only a
 * handler's name, which BuildGameScene binds afterwards, so a name changed here must change there
 * too. Every canvas except the menu starts inactive.
 */
#include "content/GameScreens.h"

#include "content/UIBuild.h"
#include "content/art/Art.h"
#include "engine/core/Language.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace bl::content {
namespace {

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// White at zero alpha, so that fading a text in from it changes only the alpha and not the hue.
constexpr glm::vec4 kClearWhite{1.0f, 1.0f, 1.0f, 0.0f};
constexpr glm::vec4 kWood{0.45f, 0.26f, 0.12f, 1.0f};
constexpr glm::vec4 kSea{0.12f, 0.33f, 0.55f, 1.0f};
constexpr glm::vec4 kWine{0.55f, 0.08f, 0.16f, 1.0f};
constexpr glm::vec4 kPaper{0.96f, 0.91f, 0.78f, 1.0f};
constexpr glm::vec4 kInk{0.22f, 0.14f, 0.08f, 1.0f};
constexpr glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.55f};

// Sort orders: the fade canvas is above all of them in any case.
constexpr int kMenuOrder = 0;
// The steps of ten leave free orders for a canvas that has to go between two screens.
constexpr int kGameOrder = 10;
constexpr int kPauseOrder = 20;
constexpr int kResultOrder = 30;
constexpr int kEndOrder = 40;
constexpr int kBookOrder = 50;

Transform& T(GameObject& go) { return go.transform(); }

// Returns a function instead of a finished string, so the translation is looked up when the text
// is asked for. The number is captured by value because the function outlives this call; 1 gives
// "LEVEL 1" in English.
std::function<std::string()> LevelLabel(int number) {
    return [number] { return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(number)}); };
}

// Puts its elements straight on the canvas, without the fitted layout the other screens create
// here: FitMenuToScreen later moves the menu's children into one, leaving out those that have a
// Canvas of their own.
void BuildMenu(Scene& scene, GameScreens& s) {
    GameObject& menu = MakeCanvas(scene, "menuCanvas", kMenuOrder);
    s.menuCanvas = &menu;
    // Anchor and pivot are both top centre, so the title's top edge stays 80 pixels below the top
    // of its parent.
    MakeText(scene, "titleText", T(menu), Place{{0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -80.0f}, {1200.0f, 180.0f}},
             "BOTTLELINE", 150, TextAnchor::MiddleCenter)
        .SetColor(kWhite);
    // The three buttons stand 160 pixels apart (60, -100, -260) and are 130 high, which leaves
    // gaps of 30; a new button in the column has to keep that step.
    MakeButton(scene, "startButton", T(menu), Centered({0.0f, 60.0f}, {520.0f, 130.0f}), "START", "StartGameClicked", kWine);
    MakeButton(scene, "continueButton", T(menu), Centered({0.0f, -100.0f}, {520.0f, 130.0f}), "CONTINUE",
               "ContinueGameClicked", kWine);
    MakeButton(scene, "logbookButton", T(menu), Centered({0.0f, -260.0f}, {520.0f, 130.0f}), "LOGBOOK", "LogbookClicked",
               kWood);
    // Both panels are left empty and inactive here; BuildGameOptions receives them and fills them,
    // so they must exist before it runs.
    GameObject& howTo = MakeElement(scene, "howToWrapper", T(menu), Stretched());
    howTo.SetActive(false);
    s.howToWrapper = &howTo;
    GameObject& privacy = MakeElement(scene, "privacySettingsWrapper", T(menu), Stretched());
    privacy.SetActive(false);
    s.privacySettingsWrapper = &privacy;
}

void BuildGame(Scene& scene, GameScreens& s) {
    GameObject& game = MakeCanvas(scene, "gameCanvas", kGameOrder);
    game.SetActive(false);
    s.gameCanvas = &game;
    s.scoreText =
        &MakeText(scene, "scoreText", T(game), Corner({0.0f, 1.0f}, {40.0f, -30.0f}, {700.0f, 110.0f}), "",
                  72, TextAnchor::MiddleLeft);
    // A function supplies the text, so the empty string given above is only a placeholder until
    // this line.
    s.scoreText->SetLocalized([] { return lang::Format(lang::Tr("SCORE: %s"), {lang::Number(0)}); });
    s.scoreText->SetColor(kWhite);
    // The level title, the count and the toast stand over the front of the bar, below the people, where
    // nothing else is drawn before play begins, in a layout fitted to the screen so that they keep their size
    // and place on a phone and on a tablet; the longest toast fits one line.
    Transform& countdownLayout = T(MakeFittedLayout(scene, "levelTextLayout", T(game)));
    // 1840 of the layout's 1920 pixels leaves a margin of 40 on each side.
    s.levelText = &MakeText(scene, "levelText", countdownLayout, Centered({0.0f, -230.0f}, {1840.0f, 300.0f}),
                            "", 170, TextAnchor::MiddleCenter);
    s.levelText->SetLocalized(LevelLabel(1));
    // The text is hidden twice, by its zero alpha and by its inactive object, so showing it takes
    // both activating it and raising the alpha.
    s.levelText->SetColor(kClearWhite);
    s.levelText->gameObject().SetActive(false);
    // The two action buttons; their controller sizes, tints, moves, shows and hides them.
    for (auto [name, field] : {std::pair{"wineActionButton", &s.wineActionButton},
                               std::pair{"waterActionButton", &s.waterActionButton}}) {
        // Label and handler name are empty because BuildGameScene adds the actions to onClick
        // directly. Both buttons start in the same bottom left corner, and `field` points into the
        // GameScreens, so each pass stores its own button's transform.
        Button& button =
            MakeButton(scene, name, T(game), Corner({0.0f, 0.0f}, {64.0f, 64.0f}, {300.0f, 300.0f}), "", "", kWhite);
        button.SetActOnPressDown(true);
        button.gameObject().SetActive(false);
        *field = &static_cast<RectTransform&>(button.transform());
    }
    // Built after the action buttons so that it draws over them and takes the presses where a moving button
    // passes under it: the player can always pause.
    // It keeps its size relative to the screen, like the action buttons, so that it never grows over them on a
    // small screen.
    MakeButton(scene, "pauseButton", T(game), Corner({1.0f, 1.0f}, {-40.0f, -30.0f}, {130.0f, 130.0f}), "II",
               "PauseGame", kWood)
        .gameObject()
        .AddComponent<FitReferenceScreen>();
    s.scoreText->gameObject().AddComponent<FitReferenceScreen>();
}

void BuildPause(Scene& scene, GameScreens& s) {
    GameObject& pause = MakeCanvas(scene, "gamePauseCanvas", kPauseOrder);
    pause.SetActive(false);
    s.gamePauseCanvas = &pause;
    // The dim hangs on the canvas and not on the fitted layout, so it covers the whole screen
    // whatever its shape. It is made first so that it draws beneath the title and buttons.
    MakeImage(scene, "pauseDim", T(pause), Stretched(), kDim);
    Transform& layout = T(MakeFittedLayout(scene, "pauseLayout", T(pause)));
    MakeText(scene, "pauseTitle", layout, Centered({0.0f, 280.0f}, {1000.0f, 200.0f}), "PAUSED", 140,
             TextAnchor::MiddleCenter)
        .SetColor(kWhite);
    MakeButton(scene, "pauseContinueButton", layout, Centered({0.0f, 60.0f}, {520.0f, 130.0f}), "CONTINUE",
               "ContinueGame", kWine);
    MakeButton(scene, "pauseRestartButton", layout, Centered({0.0f, -100.0f}, {520.0f, 130.0f}), "RESTART",
               "RestartButtonClicked", kWood);
    MakeButton(scene, "pauseCloseButton", layout, Centered({0.0f, -260.0f}, {520.0f, 130.0f}), "LOGBOOK",
               "CloseButtonClicked", kWood);
}

void BuildResult(Scene& scene, GameScreens& s) {
    GameObject& over = MakeCanvas(scene, "gameOverCanvas", kResultOrder);
    over.SetActive(false);
    s.gameOverCanvas = &over;
    MakeImage(scene, "resultDim", T(over), Stretched(), kDim);
    // Everything else is laid out for a 1920 × 1080 screen and fitted to the real one.
    Transform& layout = T(MakeFittedLayout(scene, "resultLayout", T(over)));
    // Made before the paper so that it shines from behind it.
    s.shineImage = &MakeImage(scene, "shineImage", layout, Centered({0.0f, 0.0f}, {1300.0f, 1300.0f}),
                              {1.0f, 0.9f, 0.55f, 0.45f});
    // Decoration only: it must not catch presses meant for the buttons.
    s.shineImage->SetRaycastTarget(false);
    s.shineImage->gameObject().SetActive(false);

    // The paper sheet carries everything else; it starts at scale 0, turned a quarter.
    s.paperImage = &MakeImage(scene, "paperImage", layout, Centered({0.0f, 0.0f}, {1000.0f, 1300.0f}), kPaper);
    s.paperImage->transform().SetLocalScale(glm::vec3(0.0f));
    s.paperImage->transform().SetLocalEulerAngles({0.0f, 0.0f, 270.0f});
    // The sheet comes to rest turned a quarter (local z 90), so what it carries sits in a child turned back
    // by as much: it reads upright on the sheet, now lying landscape, 1300 by 1000 pixels.
    GameObject& content =
        MakeElement(scene, "paperContent", s.paperImage->transform(), Centered({0.0f, 0.0f}, {1300.0f, 1000.0f}));
    // The turns add up: at the start 270 - 90 = 180, upside down, and at rest 90 - 90 = 0,
    // upright. Changing the sheet's resting angle means changing this one too.
    content.transform().SetLocalEulerAngles({0.0f, 0.0f, -90.0f});
    Transform& paper = content.transform();
    s.paperLevelText = &MakeText(scene, "paperLevelText", paper, Centered({0.0f, 392.0f}, {1100.0f, 120.0f}),
                                 "", 90, TextAnchor::MiddleCenter);
    s.paperPercentText =
        &MakeText(scene, "paperPercentText", paper, Centered({0.0f, 285.0f}, {1100.0f, 120.0f}), "", 100,
                  TextAnchor::MiddleCenter);
    s.paperScoreText = &MakeText(scene, "paperScoreText", paper, Centered({0.0f, 185.0f}, {1100.0f, 100.0f}), "", 76,
                                 TextAnchor::MiddleCenter);
    s.paperLevelText->SetLocalized(LevelLabel(1));
    s.paperPercentText->SetLocalized([] { return lang::Format(lang::Tr("%s%%"), {lang::Number(0)}); });
    // The score line has no text yet, unlike the level and percent lines, so it stays empty until
    // it is set during the game.
    for (Text* text : {s.paperLevelText, s.paperPercentText, s.paperScoreText}) {
        text->SetColor(kInk);
        text->gameObject().SetActive(false);
    }

    GameObject& bgs = MakeElement(scene, "bottleBGsGo", paper, Centered({0.0f, -150.0f}, {900.0f, 700.0f}));
    bgs.SetActive(false);
    s.bottleBGsGo = &bgs;
    // The lowest edge of the score line is 185 - 50 = 135, and the top background ends at -150 +
    // 200 + 85 = 135, so the two just touch. The lowest reaches -435, inside the sheet's edge at
    // -500.
    for (float y : {200.0f, 0.0f, -200.0f}) {
        MakeImage(scene, "bottleBG", T(bgs), Centered({0.0f, y}, {420.0f, 170.0f}), {0.0f, 0.0f, 0.0f, 0.15f});
    }
    // Same centre and size as the backgrounds' group, so equal y values line each bottle up with
    // its background. This group stays active; its bottles are hidden one by one, so that a result
    // can show fewer than three.
    GameObject& bottles = MakeElement(scene, "rankBottles", paper, Centered({0.0f, -150.0f}, {900.0f, 700.0f}));
    // Addresses of the fields, in step with `ys`: index 0 is bottle1Image at the top, index 2 is
    // bottle3Image at the bottom.
    Image** images[] = {&s.bottle1Image, &s.bottle2Image, &s.bottle3Image};
    const float ys[] = {200.0f, 0.0f, -200.0f};
    for (int i = 0; i < 3; ++i) {
        Image& image = MakeImage(scene, "bottle" + std::to_string(i + 1) + "Image", T(bottles),
                                 Centered({0.0f, ys[i]}, {420.0f, 170.0f}), kWine);
        image.transform().SetLocalScale(glm::vec3(0.75f));
        image.gameObject().SetActive(false);
        *images[i] = &image;
    }
    s.volmScoreImage = &MakeImage(scene, "volmScoreImage", paper, Centered({0.0f, -150.0f}, {620.0f, 620.0f}),
                                  {0.95f, 0.75f, 0.2f, 1.0f});
    s.volmScoreImage->transform().SetLocalScale(glm::vec3(0.75f));
    s.volmScoreImage->gameObject().SetActive(false);
    // A group instead of a single image: scale and visibility are set on the parent and carry over
    // to the image stretched inside it.
    GameObject& failed = MakeElement(scene, "volmFailedImages", paper, Centered({0.0f, -150.0f}, {620.0f, 620.0f}));
    MakeImage(scene, "volmFailedImage", T(failed), Stretched(), {0.35f, 0.35f, 0.4f, 1.0f});
    failed.transform().SetLocalScale(glm::vec3(0.75f));
    failed.SetActive(false);
    s.volmFailedImages = &failed;

    // The button groups hang on the layout and not on the paper, so they neither turn nor scale
    // with it. Three buttons 440 wide at steps of 520 leave gaps of 80 and take 1480 of the 1500
    // pixels.
    GameObject& success = MakeElement(scene, "successButtons", layout, Corner({0.5f, 0.0f}, {0.0f, 40.0f}, {1500.0f, 140.0f}));
    MakeButton(scene, "successRestartButton", T(success), Centered({-520.0f, 0.0f}, {440.0f, 130.0f}), "RESTART",
               "RestartButtonClicked", kWood);
    MakeButton(scene, "successCloseButton", T(success), Centered({0.0f, 0.0f}, {440.0f, 130.0f}), "LOGBOOK",
               "CloseButtonClicked", kWood);
    MakeButton(scene, "nextButton", T(success), Centered({520.0f, 0.0f}, {440.0f, 130.0f}), "NEXT", "NextButtonClicked",
               kWine);
    success.SetActive(false);
    s.successButtons = &success;
    // Takes the same strip at the bottom as the success buttons, so only one of the two groups may
    // be active at a time.
    GameObject& failedGroup = MakeElement(scene, "failedButtons", layout, Corner({0.5f, 0.0f}, {0.0f, 40.0f}, {1000.0f, 140.0f}));
    MakeButton(scene, "failedRestartButton", T(failedGroup), Centered({-260.0f, 0.0f}, {440.0f, 130.0f}), "RESTART",
               "RestartButtonClicked", kWine);
    MakeButton(scene, "failedCloseButton", T(failedGroup), Centered({260.0f, 0.0f}, {440.0f, 130.0f}), "LOGBOOK",
               "CloseButtonClicked", kWood);
    failedGroup.SetActive(false);
    s.failedButtons = &failedGroup;
}

void BuildEnd(Scene& scene, GameScreens& s) {
    GameObject& end = MakeCanvas(scene, "endCanvas", kEndOrder);
    end.SetActive(false);
    s.endCanvas = &end;
    // Opaque and outside the fitted layout, so it hides what lies behind up to the screen's edges.
    MakeImage(scene, "endBackground", T(end), Stretched(), kSea);
    // The title and the button are laid out for a 1920 x 1080 screen and fitted to the real one.
    Transform& layout = T(MakeFittedLayout(scene, "endLayout", T(end)));
    MakeText(scene, "endTitle", layout, Centered({0.0f, 260.0f}, {1700.0f, 220.0f}), "YOU BEAT THE GAME!", 130,
             TextAnchor::MiddleCenter)
        .SetColor(kWhite);
    MakeButton(scene, "endCloseButton", layout, Centered({0.0f, -330.0f}, {520.0f, 130.0f}), "LOGBOOK",
               "EndCloseButtonClicked", kWood);
    // These two groups are created in the scene, not under the end canvas, so switching that
    // canvas does not show or hide them. The first starts active and the second inactive.
    GameObject& sprites = scene.CreateObject("sprites");
    s.sprites = &sprites;
    GameObject& spritesEnd = scene.CreateObject("spritesEnd");
    spritesEnd.SetActive(false);
    s.spritesEnd = &spritesEnd;
}

// Makes only the empty canvas; BuildGameBook is handed it afterwards.
void BuildBookScreen(Scene& scene, GameScreens& s) {
    GameObject& book = MakeCanvas(scene, "bookCanvas", kBookOrder);
    book.SetActive(false);
    s.bookCanvas = &book;
}

// The image starts transparent and keeps taking presses, which shields the screens below during a
// transition. The canvas must be inactive again once a fade ends: the handlers made by Bind do
// nothing while it is active. Its order of 0 does not matter, since it is set above all others.
void BuildFade(Scene& scene, GameScreens& s) {
    GameObject& fade = MakeCanvas(scene, "fadeCanvas", 0);
    fade.GetComponent<Canvas>()->SetAboveAll(true);
    s.fadeImage = &MakeImage(scene, "fadeImage", T(fade), Stretched(), {0.0f, 0.0f, 0.0f, 0.0f});
    fade.SetActive(false);
    s.fadeCanvas = &fade;
}

} // namespace

// DressScreens has to come last, because it works on the pointers the builders fill in. The result
// is a plain set of pointers to objects in the scene, so it must not be used after those objects
// are gone.
GameScreens BuildGameScreens(Scene& scene) {
    GameScreens s;
    BuildMenu(scene, s);
    BuildGame(scene, s);
    BuildPause(scene, s);
    BuildResult(scene, s);
    BuildEnd(scene, s);
    BuildBookScreen(scene, s);
    BuildFade(scene, s);
    art::DressScreens(scene, s);
    return s;
}

} // namespace bl::content
