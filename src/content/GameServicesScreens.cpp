/*
 * Builds the achievements and leaderboard screens of the game services and keeps them in step with
 * the services client. The build step lays out both canvases from the catalogue, leaves them
 * hidden and stores pointers to the changing texts, icons and boxes in a GameServicesScreens
 * component. After that, Update asks the client which screen is open, fills that screen with the
 * client's current rows and only then shows its canvas. The client alone holds the open or closed
 * state, so Close changes it there and refreshes from it. The build has to finish before the first
 * Update, because Refresh writes through the stored pointers.
 */
#include "content/GameServicesScreens.h"

#include "content/ShapeSprites.h"
#include "content/UIBuild.h"
#include "engine/core/Input.h"
#include "engine/core/Language.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/services/wire/Wire.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace bl::content {
namespace {

using services::GameServicesClient;
using services::GameServicesScreen;

// The platform's own look, apart from the game's wood and paper: dark slate, white type, a green accent.
constexpr glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.7f};
constexpr glm::vec4 kSheet{0.11f, 0.13f, 0.17f, 1.0f};
constexpr glm::vec4 kRow{0.17f, 0.20f, 0.25f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kGrey{0.62f, 0.66f, 0.72f, 1.0f};
constexpr glm::vec4 kLockedBadge{0.30f, 0.33f, 0.39f, 1.0f};
constexpr glm::vec4 kAccent{0.24f, 0.66f, 0.38f, 1.0f};
// Lighter than kAccent because it colours type lying directly on the dark sheet and rows; kAccent
// is the fill behind white type or icons.
constexpr glm::vec4 kAccentText{0.45f, 0.85f, 0.55f, 1.0f};
// Over every screen of the game, its rating prompt included; only the fade is above it.
constexpr int kServicesOrder = 70;

// The sheet is 120 wider than a row, which leaves 60 on either side of the centred list, the same
// margin the caption and title use.
constexpr float kSheetWidth = 1200.0f;
constexpr float kRowWidth = 1080.0f;
constexpr float kRowHeight = 108.0f;
// Distance from one row's top to the next: 122 against a height of 108 leaves a gap of 14. Raise
// it together with kRowHeight or the rows touch.
constexpr float kRowStep = 122.0f;

// The leaderboard's and the achievements' names and descriptions come from the services' catalogue
// (engine/services/wire, plix), in English; these are the same texts, marked for the translators.
[[maybe_unused]] constexpr const char* kCatalogueTexts[] = {
    lang::N_("Highscore"),
    lang::N_("Tipsy"),
    lang::N_("Finish level 1."),
    lang::N_("Hammered"),
    lang::N_("Finish level 5."),
    lang::N_("Wasted"),
    lang::N_("Finish level 10."),
    lang::N_("Captain Volm"),
    lang::N_("Finish level 15."),
    lang::N_("Beat the Game"),
    lang::N_("Finish level 16, the last one."),
};

// Shortens the builders' calls, which take a parent as a Transform while most helpers hand back a
// GameObject.
Transform& T(GameObject& go) {
    return go.transform();
}

// A rounded rectangle that keeps its corners at any size.
std::shared_ptr<const Sprite> RoundedBox(const std::string& name, int radius) {
    // Two corners plus four pixels. For radius 28 the picture is 60 wide, with 29 pixels of border
    // on each side and 2 in the middle left to stretch.
    const int size = 2 * radius + 4;
    const float half = static_cast<float>(size) * 0.5f;
    const std::shared_ptr<const Sprite> shape = ShapeSprite(name, size, size, [=](glm::vec2 p) {
        // The half extent stops half a pixel short of the picture's edge, so the outline's soft
        // rim has room and is not cut off.
        return RoundBoxDistance(p, glm::vec2(half), glm::vec2(half - 0.5f), static_cast<float>(radius));
    });
    // One more than the radius, so the whole curve lies within the unstretched border: at radius
    // 28 it ends 28.5 pixels in, inside the border of 29. A smaller border would let the curve
    // stretch with the box. The border only counts when the image is set to ImageType::Sliced, as
    // the users of these sprites do.
    const int border = radius + 1;
    return Sprite::Create(name, size, size, shape->pixels(), {border, border, border, border});
}

std::shared_ptr<const Sprite> SheetSprite() {
    // Drawn on the first call and shared by later ones; the static pointer keeps the sprite alive
    // for the rest of the program. The other sprite getters here work the same way.
    static const std::shared_ptr<const Sprite> sprite = RoundedBox("servicesSheet", 28);
    return sprite;
}

std::shared_ptr<const Sprite> RowSprite() {
    static const std::shared_ptr<const Sprite> sprite = RoundedBox("servicesRow", 16);
    return sprite;
}

std::shared_ptr<const Sprite> ButtonSprite() {
    static const std::shared_ptr<const Sprite> sprite = RoundedBox("servicesButton", 20);
    return sprite;
}

std::shared_ptr<const Sprite> Tick() {
    static const std::shared_ptr<const Sprite> sprite = TickIcon();
    return sprite;
}

std::shared_ptr<const Sprite> Disc() {
    // Radius 47 around the centre of a 96 pixel picture leaves one pixel free at the rim, so the
    // circle's edge is not clipped flat.
    static const std::shared_ptr<const Sprite> disc = ShapeSprite(
        "servicesBadge", 96, 96, [](glm::vec2 p) { return CircleDistance(p, glm::vec2(48.0f), 47.0f); });
    return disc;
}

// A padlock: a rounded body under a shackle, the upper half of a ring.
std::shared_ptr<const Sprite> Padlock() {
    // Works on signed distances, negative inside a shape: min joins two shapes, max keeps their
    // overlap, and max with a negated distance cuts one out of the other.
    static const std::shared_ptr<const Sprite> lock =
        ShapeSprite("servicesPadlock", 128, 128, [](glm::vec2 p) {
            const float body = RoundBoxDistance(p, {64.0f, 44.0f}, {34.0f, 26.0f}, 8.0f);
            const glm::vec2 centre{64.0f, 72.0f};
            // A ring of radius 20 and thickness 12, so it runs from 14 to 26 units from the
            // centre.
            const float ring = std::abs(glm::length(p - centre) - 20.0f) - 6.0f;
            // Below the centre only the parts of the ring near x = 44 and x = 84 (64 minus and
            // plus 20) survive, as the shackle's two legs. The full ring would reach down to y =
            // 46 and fill in the top of the keyhole.
            const float shackle =
                p.y >= centre.y
                    ? ring
                    : std::max(ring, std::min(std::abs(p.x - 44.0f), std::abs(p.x - 84.0f)) - 6.0f);
            // The keyhole.
            const float hole = std::min(CircleDistance(p, {64.0f, 48.0f}, 7.0f),
                                        SegmentDistance(p, {64.0f, 46.0f}, {64.0f, 32.0f}, 5.0f));
            // The keyhole is cut from the body before the shackle is joined on, so the cut applies
            // to the body alone.
            return std::min(std::max(body, -hole), shackle);
        });
    return lock;
}

std::shared_ptr<const Sprite> Podium() {
    static const std::shared_ptr<const Sprite> podium =
        ShapeSprite("servicesPodium", 128, 128, [](glm::vec2 p) {
            // The three steps share one base line at y = 22 (52 - 30, 40 - 18 and 34 - 12) and
            // differ in their tops: 82, 58 and 46. Changing a step's height means moving its
            // centre by half as much, or its foot leaves the line.
            const float first = RoundBoxDistance(p, {64.0f, 52.0f}, {16.0f, 30.0f}, 3.0f);
            const float second = RoundBoxDistance(p, {30.0f, 40.0f}, {15.0f, 18.0f}, 3.0f);
            const float third = RoundBoxDistance(p, {98.0f, 34.0f}, {15.0f, 12.0f}, 3.0f);
            const float dot = CircleDistance(p, {64.0f, 100.0f}, 10.0f);
            return std::min({first, second, third, dot});
        });
    return podium;
}

// Makes the frame both screens share: the dim, the fitted layout, the sheet, its caption and its
// title. The prefix goes in front of every object name, which keeps the two screens' objects
// apart. The caller hangs its content on the returned sheet, whose top 200 units it leaves to the
// heading.
Image& Sheet(Scene& scene, GameObject& canvas, const std::string& prefix, float height,
             const std::string& title, float width = kSheetWidth) {
    // The dim takes every press that misses the sheet, so nothing behind the screen is touched.
    MakeImage(scene, prefix + "Dim", T(canvas), Stretched(), kDim);
    GameObject& layout = MakeFittedLayout(scene, prefix + "Layout", T(canvas));
    Image& sheet =
        MakeImage(scene, prefix + "Sheet", T(layout), Centered({0.0f, 0.0f}, {width, height}), kSheet);
    sheet.SetSprite(SheetSprite());
    sheet.SetType(ImageType::Sliced);
    MakeText(scene, prefix + "Caption", T(sheet.gameObject()),
             Corner({0.0f, 1.0f}, {60.0f, -40.0f}, {600.0f, 40.0f}), "GAME SERVICES", 28,
             TextAnchor::MiddleLeft)
        .SetColor(kAccentText);
    Text& titleText =
        MakeText(scene, prefix + "Title", T(sheet.gameObject()),
                 Corner({0.0f, 1.0f}, {60.0f, -84.0f}, {700.0f, 80.0f}), title, 64, TextAnchor::MiddleLeft);
    titleText.SetColor(kWhite);
    titleText.SetBold(true);
    return sheet;
}

// Covers the sheet with a note that takes the list's place. It starts inactive, and the two Fill
// methods switch it opposite to their list, so that list and note are not shown together.
GameObject& SignedOutNote(Scene& scene, Transform& sheet, const std::string& prefix,
                          const std::string& sentence) {
    GameObject& note = MakeElement(scene, prefix + "SignedOut", sheet, Stretched());
    MakeText(scene, prefix + "SignedOutTitle", T(note), Centered({0.0f, 50.0f}, {1000.0f, 70.0f}),
             "NOT SIGNED IN", 52, TextAnchor::MiddleCenter)
        .SetColor(kWhite);
    MakeText(scene, prefix + "SignedOutText", T(note), Centered({0.0f, -20.0f}, {1000.0f, 50.0f}), sentence,
             32, TextAnchor::MiddleCenter)
        .SetColor(kGrey);
    note.SetActive(false);
    return note;
}

// The button passes through GameServicesScreens::Close, the same path as the Back key. The handler
// keeps a reference to screens, so that component has to live as long as the button can be
// clicked.
void CloseButton(Scene& scene, Transform& sheet, const std::string& name, GameServicesScreens& screens) {
    Button& close = MakeButton(scene, name, sheet, Corner({0.5f, 0.0f}, {0.0f, 40.0f}, {340.0f, 96.0f}),
                               "CLOSE", "", kAccent);
    Image* face = close.gameObject().GetComponent<Image>();
    face->SetSprite(ButtonSprite());
    face->SetType(ImageType::Sliced);
    close.onClick.Add([&screens] { screens.Close(); });
}

// Places row `index` that many steps below the list's top edge: with a step of 122, row 2 starts
// at -244. The row ignores raycasts, being a backdrop and not something to press.
Transform& RowBox(Scene& scene, Transform& list, const std::string& name, int index, float height, float step,
                  float width = kRowWidth) {
    Image& row =
        MakeImage(scene, name, list,
                  Corner({0.5f, 1.0f}, {0.0f, -static_cast<float>(index) * step}, {width, height}), kRow);
    row.SetSprite(RowSprite());
    row.SetType(ImageType::Sliced);
    row.SetRaycastTarget(false);
    return row.transform();
}

Image& Icon(Scene& scene, Transform& parent, const std::string& name,
            const std::shared_ptr<const Sprite>& sprite, float size, glm::vec4 color) {
    Image& icon = MakeImage(scene, name, parent, Centered({0.0f, 0.0f}, {size, size}), color);
    icon.SetSprite(sprite);
    icon.SetRaycastTarget(false);
    return icon;
}

void BuildAchievements(Scene& scene, GameServicesScreens& screens,
                       const services::GameServicesCatalog& catalog) {
    GameObject& canvas = MakeCanvas(scene, "achievementsScreenCanvas", kServicesOrder);
    // The list and the sheet grow with the catalogue. Five achievements give a list of 610 and a
    // sheet of 960: 200 for the heading, the list, and 150 below it, where the close button needs
    // 136 (an offset of 40 plus its height of 96).
    const float listHeight = static_cast<float>(catalog.achievements.size()) * kRowStep;
    Image& sheet = Sheet(scene, canvas, "achievementsScreen", 200.0f + listHeight + 150.0f, "ACHIEVEMENTS");
    Transform& s = sheet.transform();
    screens.achievementsSummaryText =
        &MakeText(scene, "achievementsSummaryText", s,
                  Corner({1.0f, 1.0f}, {-60.0f, -84.0f}, {420.0f, 80.0f}), "", 36, TextAnchor::MiddleRight);
    screens.achievementsSummaryText->SetColor(kGrey);

    GameObject& list = MakeElement(scene, "achievementsList", s,
                                   Corner({0.5f, 1.0f}, {0.0f, -200.0f}, {kRowWidth, listHeight}));
    for (size_t i = 0; i < catalog.achievements.size(); ++i) {
        const std::string row = "achievementRow" + std::to_string(i);
        Transform& box = RowBox(scene, T(list), row, static_cast<int>(i), kRowHeight, kRowStep);
        GameServicesScreens::AchievementRowView view;
        // The id ties this row to the client's data. FillAchievements looks rows up by it, so the
        // client may list achievements in another order than the catalogue.
        view.id = catalog.achievements[i].id;
        view.badge = &MakeImage(scene, row + "Badge", box,
                                Corner({0.0f, 0.5f}, {24.0f, 0.0f}, {80.0f, 80.0f}), kLockedBadge);
        view.badge->SetSprite(Disc());
        view.badge->SetRaycastTarget(false);
        // Lock and tick sit on the same spot of the badge; FillAchievements shows exactly one of
        // them.
        view.lockIcon = &Icon(scene, view.badge->transform(), row + "Lock", Padlock(), 60.0f, kGrey);
        view.tickIcon = &Icon(scene, view.badge->transform(), row + "Tick", Tick(), 60.0f, kWhite);
        view.name =
            &MakeText(scene, row + "Name", box, Corner({0.0f, 0.5f}, {136.0f, 20.0f}, {560.0f, 56.0f}),
                      catalog.achievements[i].name, 40, TextAnchor::MiddleLeft);
        view.description = &MakeText(scene, row + "Description", box,
                                     Corner({0.0f, 0.5f}, {136.0f, -26.0f}, {600.0f, 40.0f}),
                                     catalog.achievements[i].description, 26, TextAnchor::MiddleLeft);
        view.description->SetColor(kGrey);
        view.state =
            &MakeText(scene, row + "State", box, Corner({1.0f, 0.5f}, {-36.0f, 22.0f}, {320.0f, 44.0f}), "",
                      30, TextAnchor::MiddleRight);
        view.when =
            &MakeText(scene, row + "When", box, Corner({1.0f, 0.5f}, {-36.0f, -24.0f}, {190.0f, 36.0f}), "",
                      24, TextAnchor::MiddleRight);
        view.when->SetColor(kGrey);
        // Shares the lower line with the date: the date takes the 190 units that end 36 from the
        // right edge, so it begins at 226, and this text ends at 240. Widening the date means
        // moving this one too.
        view.share =
            &MakeText(scene, row + "Share", box, Corner({1.0f, 0.5f}, {-240.0f, -24.0f}, {300.0f, 36.0f}), "",
                      24, TextAnchor::MiddleRight);
        view.share->SetColor(kGrey);
        screens.achievementRows.push_back(view);
    }
    screens.achievementsList = &list;
    screens.achievementsSignedOut = &SignedOutNote(
        scene, s, "achievements", lang::N_("Sign in to game services to see your achievements."));
    CloseButton(scene, s, "achievementsScreenCloseButton", screens);
    screens.achievementsScreenCanvas = &canvas;
    // Stays hidden until Refresh finds this screen open in the client, by which time the empty
    // texts have been filled.
    canvas.SetActive(false);
}

// Makes one empty line of the top or the surrounding list. The texts fill the width without
// overlap: at 700 the rank runs from 20 to 130, the name from 130 to 540 and the score from 540 to
// 680. The 290 taken off the name's width is the sum of what the other two and the right margin
// need.
GameServicesScreens::BoardLineView BoardLine(Scene& scene, Transform& list, const std::string& name,
                                             int index, float width) {
    constexpr float kLineHeight = 44.0f;
    constexpr float kLineStep = 48.0f;
    GameServicesScreens::BoardLineView line;
    Transform& box = RowBox(scene, list, name, index, kLineHeight, kLineStep, width);
    line.box = box.gameObject().GetComponent<Image>();
    line.rank = &MakeText(scene, name + "Rank", box, Corner({0.0f, 0.5f}, {20.0f, 0.0f}, {110.0f, 40.0f}), "",
                          28, TextAnchor::MiddleLeft);
    // The longest names the server makes ("Quartermaster Plank 4299") keep to one line.
    line.name =
        &MakeText(scene, name + "Name", box, Corner({0.0f, 0.5f}, {130.0f, 0.0f}, {width - 290.0f, 40.0f}),
                  "", 24, TextAnchor::MiddleLeft);
    line.score = &MakeText(scene, name + "Score", box, Corner({1.0f, 0.5f}, {-20.0f, 0.0f}, {140.0f, 40.0f}),
                           "", 28, TextAnchor::MiddleRight);
    // Unused lines stay hidden; FillLeaderboards turns on as many as it has players for.
    box.gameObject().SetActive(false);
    return line;
}

// A rank's column on the board's row: its caption over its figure, kFigureWidth wide from x.
constexpr float kFigureWidth = 300.0f;

Text& Figure(Scene& scene, Transform& box, const std::string& name, float x, const std::string& caption) {
    MakeText(scene, name + "Caption", box, Corner({0.0f, 1.0f}, {x, -22.0f}, {kFigureWidth, 40.0f}), caption,
             28, TextAnchor::MiddleLeft)
        .SetColor(kGrey);
    Text& figure = MakeText(scene, name, box, Corner({0.0f, 0.0f}, {x, 18.0f}, {kFigureWidth, 90.0f}), "", 60,
                            TextAnchor::MiddleLeft);
    figure.SetColor(kWhite);
    figure.SetBold(true);
    return figure;
}

void BuildLeaderboards(Scene& scene, GameServicesScreens& screens,
                       const services::GameServicesCatalog& catalog) {
    constexpr float kWidth = 1560.0f;
    constexpr float kInner = 1440.0f;
    constexpr float kBoardHeight = 150.0f;
    constexpr float kColumn = 700.0f;
    GameObject& canvas = MakeCanvas(scene, "leaderboardsScreenCanvas", kServicesOrder);
    // The board's row, a gap of 30, a column title of 60 and ten lines of 48 make 720. The 48 has
    // to match kLineStep in BoardLine, and the last two parts give the 540 used as the columns'
    // height below.
    const float listHeight = kBoardHeight + 30.0f + 60.0f + 10.0f * 48.0f;
    Image& sheet =
        Sheet(scene, canvas, "leaderboardsScreen", 200.0f + listHeight + 140.0f, "LEADERBOARD", kWidth);
    Transform& s = sheet.transform();
    screens.leaderboardsStatusText =
        &MakeText(scene, "leaderboardsStatusText", s, Corner({1.0f, 1.0f}, {-60.0f, -84.0f}, {760.0f, 80.0f}),
                  "", 30, TextAnchor::MiddleRight);
    screens.leaderboardsStatusText->SetColor(kGrey);

    GameObject& list = MakeElement(scene, "leaderboardsList", s,
                                   Corner({0.5f, 1.0f}, {0.0f, -200.0f}, {kInner, listHeight}));
    // The first board (the game has one) gets the ranks and the lines.
    for (size_t i = 0; i < std::min<size_t>(catalog.leaderboards.size(), 1); ++i) {
        const std::string row = "leaderboardRow" + std::to_string(i);
        // The height doubles as the step because there is a single row, at index 0, so the step
        // has no effect.
        Transform& box = RowBox(scene, T(list), row, static_cast<int>(i), kBoardHeight, kBoardHeight, kInner);
        Image& badge = MakeImage(scene, row + "Badge", box,
                                 Corner({0.0f, 0.5f}, {24.0f, 0.0f}, {104.0f, 104.0f}), kAccent);
        badge.SetSprite(Disc());
        badge.SetRaycastTarget(false);
        Icon(scene, badge.transform(), row + "Podium", Podium(), 80.0f, kWhite);
        GameServicesScreens::LeaderboardRowView view;
        view.id = catalog.leaderboards[i].id;
        view.name = &MakeText(scene, row + "Name", box, Corner({0.0f, 0.5f}, {156.0f, 0.0f}, {344.0f, 80.0f}),
                              catalog.leaderboards[i].name, 52, TextAnchor::MiddleLeft);
        view.name->SetColor(kWhite);
        // This figure and the weekly one are fields of the screens object, not of the row's view,
        // which works because the loop runs at most once.
        screens.leaderboardAllTimeText = &Figure(scene, box, "leaderboardAllTimeText", 510.0f, "ALL TIME");
        // The three columns stand side by side (510 to 810, 810 to 1110, 1110 to 1400): a long rank or
        // level shrinks in its own box instead of running into the next one.
        screens.leaderboardWeekText = &Figure(scene, box, "leaderboardWeekText", 810.0f, "THIS WEEK");
        view.caption =
            &MakeText(scene, row + "Caption", box, Corner({1.0f, 1.0f}, {-40.0f, -22.0f}, {290.0f, 40.0f}),
                      "YOUR BEST", 28, TextAnchor::MiddleRight);
        view.caption->SetColor(kGrey);
        view.best =
            &MakeText(scene, row + "Best", box, Corner({1.0f, 0.0f}, {-40.0f, 18.0f}, {290.0f, 90.0f}), "",
                      60, TextAnchor::MiddleRight);
        screens.leaderboardRows.push_back(view);
    }
    // Measured downwards from the list's top, hence negative: -180, just below the board's row and
    // its gap. The two columns of 700 inside 1440 leave 40 between them.
    const float linesTop = -(kBoardHeight + 30.0f);
    GameObject& top = MakeElement(scene, "leaderboardTop", T(list),
                                  Corner({0.0f, 1.0f}, {0.0f, linesTop}, {kColumn, 540.0f}));
    GameObject& around = MakeElement(scene, "leaderboardAround", T(list),
                                     Corner({1.0f, 1.0f}, {0.0f, linesTop}, {kColumn, 540.0f}));
    for (GameObject* column : {&top, &around}) {
        const bool isTop = column == &top;
        MakeText(scene, isTop ? "leaderboardTopTitle" : "leaderboardAroundTitle", T(*column),
                 Corner({0.0f, 1.0f}, {10.0f, -24.0f}, {500.0f, 44.0f}),
                 isTop ? lang::N_("TOP TEN") : lang::N_("AROUND YOU"), 30, TextAnchor::MiddleLeft)
            .SetColor(kAccentText);
        GameObject& lines = MakeElement(scene, isTop ? "leaderboardTopLines" : "leaderboardAroundLines",
                                        T(*column), Corner({0.5f, 1.0f}, {0.0f, -60.0f}, {kColumn, 480.0f}));
        // Five lines match what FillLeaderboards cuts out around the player: the player's own and
        // up to two on either side. Changing one means changing the other.
        const int count = isTop ? 10 : 5;
        for (int i = 0; i < count; ++i) {
            (isTop ? screens.topLines : screens.aroundLines)
                .push_back(BoardLine(scene, T(lines),
                                     (isTop ? "leaderboardTop" : "leaderboardAround") + std::to_string(i), i,
                                     kColumn));
        }
    }
    screens.leaderboardsList = &list;
    screens.leaderboardsSignedOut = &SignedOutNote(
        scene, s, "leaderboards", lang::N_("Sign in to game services to see the leaderboards."));
    CloseButton(scene, s, "leaderboardsScreenCloseButton", screens);
    screens.leaderboardsScreenCanvas = &canvas;
    canvas.SetActive(false);
}

// "Level N": the players see level numbers, the board keeps the level index.
std::string LevelText(int64_t score) {
    // The stored score counts from zero, so a score of 0 reads "Level 1" and 15 reads "Level 16".
    return lang::Format(lang::Tr("Level %s"), {lang::Number(score + 1)});
}

// Gives "#3 of 120" for a known place and a dash when the player has none on this board.
std::string RankText(const std::optional<services::BoardPlace>& place) {
    return place ? lang::Format(lang::Tr("#%s of %s"), {lang::Number(place->rank), lang::Number(place->of)})
                 : "-";
}

// "26 Dec 2026" of an RFC 3339 time, as the language writes a day; empty for anything else.
std::string DayText(const std::string& time) {
    // Only marked for translation here, since the table is fixed at compile time; Tr looks each
    // name up when a day is written and so follows the language in use.
    static constexpr const char* kMonths[] = {
        lang::N_("Jan"), lang::N_("Feb"), lang::N_("Mar"), lang::N_("Apr"), lang::N_("May"), lang::N_("Jun"),
        lang::N_("Jul"), lang::N_("Aug"), lang::N_("Sep"), lang::N_("Oct"), lang::N_("Nov"), lang::N_("Dec")};
    // Both checks come before the cutting below: substr needs the ten characters of the date, and
    // stoi would throw on text that is not a number.
    if (time.size() < 10 || !wire::ParseTime(time)) {
        return "";
    }
    // The digits are cut from fixed places in the text, with no change of time zone.
    // "2026-12-05T06:30:00Z" gives month 12 and day 5; stoi also drops the leading zero.
    const int month = std::stoi(time.substr(5, 2));
    const int day = std::stoi(time.substr(8, 2));
    // TRANSLATORS: a day: %1$s the day of the month, %2$s the month's short name, %3$s the year.
    const std::string pattern = lang::Tr("%1$s %2$s %3$s");
    // The table counts from 0, so December is entry 11. The clamp keeps the index inside the table
    // whatever the month reads.
    return lang::Format(
        pattern, {std::to_string(day), lang::Tr(kMonths[std::clamp(month, 1, 12) - 1]), time.substr(0, 4)});
}

// "26 Dec 2026 06:30 UTC".
std::string MomentText(const std::string& time) {
    const std::string day = DayText(time);
    // TRANSLATORS: %1$s a day as above, %2$s the time of day (06:30).
    const std::string pattern = lang::Tr("%1$s %2$s UTC");
    // The minutes end at character 16 ("2026-12-26T06:30"), so a shorter time yields the day
    // alone, and an unreadable one yields an empty text. The hour is copied as written, so the UTC
    // label relies on the time being given in UTC.
    return day.empty() || time.size() < 16 ? day : lang::Format(pattern, {day, time.substr(11, 5)});
}

std::string ShareText(const std::optional<double>& percent) {
    if (!percent) {
        return "";
    }
    // A small share would otherwise round to 0 and look as if nobody had it: 0.4 gives "<1% of
    // players". Exactly 0 still reads 0%, and from 1 upwards the share is rounded to a whole
    // number, 62.5 to 63.
    if (*percent > 0.0 && *percent < 1.0) {
        return lang::Format(lang::Tr("<1%% of players"), {});
    }
    return lang::Format(lang::Tr("%s%% of players"), {lang::Number(std::lround(*percent))});
}

} // namespace

void GameServicesScreens::Update() {
    // Back closes the client's screen, as it would on a phone.
    const GameServicesScreen open = GameServicesClient::Default().OpenScreen();
    if (open != GameServicesScreen::None &&
        (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Back))) {
        // Close refreshes the canvases itself, so the method returns here and does not refresh a
        // second time.
        Close();
        return;
    }
    Refresh();
}

// Reached from both close buttons and from Update. The client is told first, because Refresh reads
// the open screen back from it; the canvas then goes away at once and not at the next Update.
void GameServicesScreens::Close() {
    GameServicesClient::Default().CloseScreen();
    Refresh();
}

void GameServicesScreens::Refresh() {
    const GameServicesScreen open = GameServicesClient::Default().OpenScreen();
    // Filling comes before showing, so a screen does not appear with old or empty texts. With no
    // screen open nothing is filled and both canvases are switched off.
    if (open == GameServicesScreen::Achievements) {
        FillAchievements();
    } else if (open == GameServicesScreen::Leaderboards) {
        FillLeaderboards();
    }
    achievementsScreenCanvas->SetActive(open == GameServicesScreen::Achievements);
    leaderboardsScreenCanvas->SetActive(open == GameServicesScreen::Leaderboards);
}

void GameServicesScreens::FillAchievements() {
    const std::vector<services::AchievementRow> rows = GameServicesClient::Default().Achievements();
    // An empty answer is taken to mean that nobody is signed in. The rows are still updated below
    // in that case, but their list is hidden.
    const bool signedIn = !rows.empty();
    achievementsList->SetActive(signedIn);
    achievementsSummaryText->gameObject().SetActive(signedIn);
    achievementsSignedOut->SetActive(!signedIn);
    int unlocked = 0;
    for (AchievementRowView& view : achievementRows) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const services::AchievementRow& r) { return r.id == view.id; });
        // An achievement the client does not mention counts as locked, with no date and no share
        // of players. The test against end() has to come first, as it guards the access to the
        // row.
        const bool on = row != rows.end() && row->unlocked;
        unlocked += on ? 1 : 0;
        view.badge->SetColor(on ? kAccent : kLockedBadge);
        view.tickIcon->gameObject().SetActive(on);
        view.lockIcon->gameObject().SetActive(!on);
        view.name->SetColor(on ? kWhite : kGrey);
        view.state->SetText(on ? lang::Tr("UNLOCKED") : lang::Tr("LOCKED"));
        view.state->SetColor(on ? kAccentText : kGrey);
        view.when->SetText(on && row != rows.end() ? DayText(row->unlockedAt) : "");
        view.share->SetText(row != rows.end() ? ShareText(row->playersPercent) : "");
    }
    // The total is the number of rows built from the catalogue, not of those the client sent, so
    // "2 OF 5 UNLOCKED" stays right when some are missing from the answer.
    const auto total = static_cast<int64_t>(achievementRows.size());
    // The two English forms are the same, but TrN picks by the count, so a language that inflects
    // the phrase can have its own forms.
    achievementsSummaryText->SetText(
        lang::Format(lang::TrN("%s OF %s UNLOCKED", "%s OF %s UNLOCKED", unlocked),
                     {lang::Number(unlocked), lang::Number(total)}));
}

void GameServicesScreens::FillLeaderboards() {
    const std::vector<services::LeaderboardView> views = GameServicesClient::Default().LeaderboardViews();
    const bool shown = !views.empty();
    leaderboardsList->SetActive(shown);
    leaderboardsSignedOut->SetActive(!shown);
    std::string status;
    // Being offline wins over loading. The time of the last answer is added only when there is
    // one; otherwise the status is just "OFFLINE". With neither state the text is empty, which
    // clears an earlier message.
    if (shown && views.front().offline) {
        status = views.front().answeredAt.empty()
                     ? lang::Tr("OFFLINE")
                     : lang::Format(lang::Tr("OFFLINE - AS OF %s"), {MomentText(views.front().answeredAt)});
    } else if (shown && views.front().loading) {
        status = lang::Tr("UPDATING...");
    }
    leaderboardsStatusText->SetText(status);
    leaderboardsStatusText->SetColor(shown && views.front().offline ? kAccentText : kGrey);
    for (LeaderboardRowView& view : leaderboardRows) {
        const auto row = std::find_if(views.begin(), views.end(),
                                      [&](const services::LeaderboardView& r) { return r.id == view.id; });
        // True only with a matching board that holds a best, so the later reads of the row are
        // made only behind this flag.
        const bool scored = row != views.end() && row->best.has_value();
        view.caption->gameObject().SetActive(scored);
        // A best the server could not prove from its run is the player's alone until a run proves it.
        const bool unproven = scored && row->bestVerified == false;
        view.caption->SetText(unproven ? lang::Tr("UNVERIFIED BEST") : lang::Tr("YOUR BEST"));
        view.caption->SetColor(unproven ? kAccentText : kGrey);
        view.best->SetText(scored ? LevelText(*row->best) : lang::Tr("NO SCORE YET"));
        // The sentence shown without a score is much longer than a level and has to fit the same
        // box, so it gets a smaller size. Size and weight are set on each pass because the first
        // score changes both back.
        view.best->SetFontSize(scored ? 60 : 36);
        view.best->SetBold(scored);
        view.best->SetColor(scored ? kWhite : kGrey);
    }
    // Stands in for the board when there is none, so the code below needs no second path: the
    // ranks become dashes and the lines are hidden. It is declared outside the expression so that
    // the reference stays valid to the end of the method.
    const services::LeaderboardView empty;
    const services::LeaderboardView& board = shown ? views.front() : empty;
    leaderboardAllTimeText->SetText(RankText(board.allTime));
    leaderboardWeekText->SetText(RankText(board.thisWeek));
    // The player's line and two on either side of it.
    std::vector<services::BoardLine> around = board.around;
    const auto me =
        std::find_if(around.begin(), around.end(), [](const services::BoardLine& l) { return l.me; });
    if (me != around.end()) {
        // The range runs from two before the player up to, but not including, three after, cut at
        // the ends of the list. At position 7 of 20 it is 5 to 10, five lines; at position 0 it is
        // 0 to 3, the player and two below.
        const std::ptrdiff_t at = me - around.begin();
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, at - 2);
        const std::ptrdiff_t to =
            std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(around.size()), at + 3);
        // The new vector is copied out completely before it replaces the old one, whose iterators
        // it reads. After this `me` no longer points at anything valid.
        around = std::vector<services::BoardLine>(around.begin() + from, around.begin() + to);
    } else {
        // With no line marked as the player's there is nothing to centre on, so the column stays
        // empty and does not show unrelated players.
        around.clear();
    }
    // Pairs the fixed lines with the entries by position. Lines without an entry are hidden, and
    // entries beyond the last line are ignored, so an eleventh in the top list is not shown.
    const auto fill = [](std::vector<BoardLineView>& lines, const std::vector<services::BoardLine>& from) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool used = i < from.size();
            lines[i].box->gameObject().SetActive(used);
            if (!used) {
                continue;
            }
            const services::BoardLine& line = from[i];
            lines[i].box->SetColor(line.me ? kAccent : kRow);
            lines[i].rank->SetText("#" + lang::Number(line.rank));
            lines[i].name->SetText(line.name);
            // A check mark on the lines whose run the server played again and found finished.
            lines[i].score->SetText(LevelText(line.score) + (line.verified == true ? " \u2713" : ""));
            // Colour and weight are set for every used line, since a line that held the player
            // last time may now hold someone else and must lose its bold type.
            for (Text* text : {lines[i].rank, lines[i].name, lines[i].score}) {
                text->SetColor(kWhite);
                text->SetBold(line.me);
            }
        }
    };
    fill(topLines, board.top);
    fill(aroundLines, around);
}

GameServicesScreens& BuildGameServicesScreens(Scene& scene, const services::GameServicesCatalog& catalog) {
    // The component comes first because both builders store their pointers in it and the close
    // buttons keep a reference to it. It belongs to an object in the scene, so the returned
    // reference is good only as long as that object exists.
    GameServicesScreens& screens =
        scene.CreateObject("gameServicesScreens").AddComponent<GameServicesScreens>();
    BuildAchievements(scene, screens, catalog);
    BuildLeaderboards(scene, screens, catalog);
    return screens;
}

} // namespace bl::content
