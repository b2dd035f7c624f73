// The sixteen choreographies, checked against an independent description of each path in screen
// pixels: where the button's lower-left corner is on the screen at every moment of the loop.

#include "ActionButtonTestScene.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace bl::test {
namespace {

// Screen columns and rows for the button's lower-left corner, for a button of side S kept b from the edges:
// the left and right edge, centred on ⌊W/2⌋ measured from the left or from the right, centred on ⌊W/3⌋
// from either side; the bottom and top edge, centred on ⌊H/2⌋ from the bottom or from the top.
enum Col { L, R, HalfFromL, HalfFromR, ThirdFromL, ThirdFromR };
enum Row { B, T, HalfFromB, HalfFromT };

// How a leg's seconds follow the screen: fixed, or written for 16:9 and adjusted along x or y.
enum Along { Fixed, AlongX, AlongY };

struct Leg {
    Col col;
    Row row;
    float seconds;
    Along along = Fixed;
    // The anchor corner while the leg runs, as (x, y) in {0, 1}; where the path does not re-anchor, -1.
    glm::vec2 corner{-1.0f};
};

struct PathCase {
    Col col;
    Row row;
    glm::vec2 corner;
    std::vector<Leg> legs;
};

struct LevelCase {
    int level;
    PathCase wine;
    PathCase water;
};

constexpr glm::vec2 kBL{0, 0}, kBR{1, 0}, kTL{0, 1}, kTR{1, 1};

const std::vector<LevelCase>& Levels() {
    // clang-format off
    static const std::vector<LevelCase> levels = {
        {1, {R, B, kBR, {{R, T, 3, AlongY}, {R, B, 3, AlongY}}}, {L, B, kBL, {{L, T, 3, AlongY}, {L, B, 3, AlongY}}}},
        {2, {R, B, kBR, {{R, T, 3, AlongY}, {R, B, 3, AlongY}}}, {L, T, kTL, {{L, B, 3, AlongY}, {L, T, 3, AlongY}}}},
        {3, {R, T, kTR, {{L, T, 3, AlongX}, {R, T, 3, AlongX}}}, {L, B, kBL, {{R, B, 3, AlongX}, {L, B, 3, AlongX}}}},
        {4, {R, T, kTR, {{L, T, 3, AlongX}, {R, T, 3, AlongX}}}, {R, B, kBR, {{L, B, 3, AlongX}, {R, B, 3, AlongX}}}},
        {5,
         {R, B, kBR,
          {{L, B, 2.5f, AlongX, kBR}, {L, T, 2.5f, AlongY, kBL}, {L, B, 2.5f, AlongY, kBL}, {R, B, 2.5f, AlongX, kBR}}},
         {L, T, kTL,
          {{R, T, 2.5f, AlongX, kTL}, {R, B, 2.5f, AlongY, kTR},
           {R, T, 2.5f, AlongY, kTR}, {L, T, 2.5f, AlongX, kTL}}}},
        {6,
         {R, T, kTR,
          {{R, B, 2.5f, Fixed, kTR}, {L, B, 2.5f, Fixed, kBR}, {R, B, 2.5f, Fixed, kBR}, {R, T, 2.5f, Fixed, kTR}}},
         {L, B, kBL,
          {{L, T, 2.5f, Fixed, kBL}, {R, T, 2.5f, Fixed, kTL}, {L, T, 2.5f, Fixed, kTL}, {L, B, 2.5f, Fixed, kBL}}}},
        {7,
         {R, T, kTR,
          {{L, T, 2.5f, Fixed, kTR}, {L, B, 2.5f, Fixed, kTL}, {L, T, 2.5f, Fixed, kTL}, {R, T, 2.5f, Fixed, kTR}}},
         {L, B, kBL,
          {{R, B, 2.5f, Fixed, kBL}, {R, T, 2.5f, Fixed, kBR}, {R, B, 2.5f, Fixed, kBR}, {L, B, 2.5f, Fixed, kBL}}}},
        {8,
         {R, HalfFromT, kTR,
          {{HalfFromR, T, 2.35f}, {L, HalfFromT, 2.35f}, {HalfFromR, T, 2.35f}, {R, HalfFromT, 2.35f}}},
         {L, HalfFromB, kBL,
          {{HalfFromL, B, 2.35f}, {R, HalfFromB, 2.35f}, {HalfFromL, B, 2.35f}, {L, HalfFromB, 2.35f}}}},
        {9, {R, HalfFromT, kTR, {{HalfFromR, T, 2.25f}, {R, HalfFromT, 2.25f}}},
         {L, HalfFromB, kBL, {{HalfFromL, B, 2.25f}, {L, HalfFromB, 2.25f}}}},
        {10, {R, B, kBR, {{HalfFromR, T, 2.25f}, {L, T, 2.25f}, {R, T, 2.25f}, {R, B, 2.25f}}},
         {L, T, kTL, {{HalfFromL, B, 2.25f}, {R, B, 2.25f}, {L, B, 2.25f}, {L, T, 2.25f}}}},
        {11, {R, B, kBR, {{ThirdFromR, HalfFromB, 1.25f}, {R, T, 1}, {ThirdFromR, HalfFromB, 1.25f}, {R, B, 1}}},
         {L, T, kTL, {{ThirdFromL, HalfFromT, 1.25f}, {L, B, 1}, {ThirdFromL, HalfFromT, 1.25f}, {L, T, 1}}}},
        {12, {R, B, kBR, {{R, T, 1.25f}, {L, T, 1.5f}, {L, B, 1.25f}, {R, B, 1.5f}}},
         {L, T, kTL, {{L, B, 1.25f}, {R, B, 1.5f}, {R, T, 1.25f}, {L, T, 1.5f}}}},
        {13, {R, B, kBR, {{R, T, 1.1f}, {L, T, 1.45f}, {L, B, 1.1f}, {L, T, 1.1f}, {R, T, 1.45f}, {R, B, 1.1f}}},
         {L, T, kTL, {{L, B, 1.1f}, {R, B, 1.45f}, {R, T, 1.1f}, {R, B, 1.1f}, {L, B, 1.45f}, {L, T, 1.1f}}}},
        {14, {R, B, kBR, {{HalfFromR, T, 1.1f}, {L, T, 0.85f}, {R, T, 1.4f}, {R, B, 0.85f}}},
         {L, T, kTL, {{HalfFromL, B, 1.1f}, {R, B, 0.85f}, {L, B, 1.4f}, {L, T, 0.85f}}}},
        {15, {R, B, kBR, {{L, B, 1.2f}, {L, T, 0.75f}, {L, B, 0.75f}, {R, B, 1.2f}}},
         {L, T, kTL, {{R, T, 1.2f}, {R, B, 0.75f}, {R, T, 0.75f}, {L, T, 1.2f}}}},
        {16, {R, B, kBR, {{R, T, 12}, {R, B, 12}}}, {L, B, kBL, {{L, T, 12}, {L, B, 12}}}},
    };
    // clang-format on
    return levels;
}

// Where the paths above are on a given screen.
struct ScreenModel {
    int width;
    int height;

    float side() const { return 300.0f * static_cast<float>(height) / 1080.0f; }
    float border() const { return 64.0f * static_cast<float>(height) / 1080.0f; }

    float X(Col c) const {
        const float w = static_cast<float>(width);
        const float s = side();
        const float b = border();
        switch (c) {
        case L:
            return b;
        case R:
            return w - b - s;
        case HalfFromL:
            return static_cast<float>(width / 2) - s / 2;
        case HalfFromR:
            return w - static_cast<float>(width / 2) - s / 2;
        case ThirdFromL:
            return static_cast<float>(width / 3) - s / 2;
        case ThirdFromR:
            return w - static_cast<float>(width / 3) - s / 2;
        }
        return 0.0f;
    }
    float Y(Row r) const {
        const float h = static_cast<float>(height);
        const float s = side();
        const float b = border();
        switch (r) {
        case B:
            return b;
        case T:
            return h - b - s;
        case HalfFromB:
            return static_cast<float>(height / 2) - s / 2;
        case HalfFromT:
            return h - static_cast<float>(height / 2) - s / 2;
        }
        return 0.0f;
    }
    // In single precision, as the game computes durations.
    double Seconds(const Leg& leg) const {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const float reference = 16.0f / 9.0f;
        switch (leg.along) {
        case Fixed:
            return leg.seconds;
        case AlongX:
            return aspect / reference * leg.seconds;
        case AlongY:
            return reference / aspect * leg.seconds;
        }
        return leg.seconds;
    }
    double LoopSeconds(const PathCase& path) const {
        double total = 0.0;
        for (const Leg& leg : path.legs) {
            total += Seconds(leg);
        }
        return total;
    }

    struct Expected {
        glm::vec2 lowerLeft;
        glm::vec2 corner;
        // Whether the moment lies within a hair of a leg's end, where the corner may be either.
        bool atBoundary;
    };
    Expected At(const PathCase& path, double t) const {
        t = std::fmod(t, LoopSeconds(path));
        glm::vec2 from(X(path.col), Y(path.row));
        for (const Leg& leg : path.legs) {
            const double d = Seconds(leg);
            const glm::vec2 to(X(leg.col), Y(leg.row));
            if (t <= d) {
                const float f = static_cast<float>(t / d);
                const glm::vec2 corner = leg.corner.x < 0.0f ? path.corner : leg.corner;
                const bool boundary = t < 1e-4 || d - t < 1e-4;
                return {from + (to - from) * f, corner, boundary};
            }
            t -= d;
            from = to;
        }
        return {from, path.corner, true};
    }
};

struct Screen2 {
    int width;
    int height;
};
const Screen2 kScreens[] = {{1920, 1080}, {1280, 720}, {2400, 1080}, {2048, 1536}, {1920, 1081}};

class Choreography : public ActionButtonScene {
public:
    // Compares both buttons with the model at the current moment.
    void ExpectOnPath(const LevelCase& level, const ScreenModel& model, const char* when) {
        ExpectOnPathAt(level, model, Elapsed(), when);
    }
    // Compares both buttons with the model at moment t of its loops, the model's screen standing
    // `offset` pixels from the screen's lower-left corner.
    void ExpectOnPathAt(const LevelCase& level, const ScreenModel& model, double t, const char* when,
                        glm::vec2 offset = glm::vec2(0.0f)) {
        for (auto [rt, path, name] :
             {std::tuple{wine, &level.wine, "wine"}, std::tuple{water, &level.water, "water"}}) {
            const ScreenModel::Expected expected = model.At(*path, t);
            Rect r = ScreenRectOf(rt);
            r.min -= offset;
            const float side = model.side();
            const bool onPath = std::abs(r.min.x - expected.lowerLeft.x) < 0.02f &&
                                std::abs(r.min.y - expected.lowerLeft.y) < 0.02f &&
                                std::abs(r.size.x - side) < 0.01f && std::abs(r.size.y - side) < 0.01f;
            const bool cornerOk =
                expected.atBoundary || (rt->anchorMin() == expected.corner &&
                                        rt->anchorMax() == expected.corner && rt->pivot() == expected.corner);
            if (!onPath || !cornerOk) {
                ADD_FAILURE() << name << " button " << when << " at " << t << " s: at (" << r.min.x << ", "
                              << r.min.y << ") size " << r.size.x << ", expected (" << expected.lowerLeft.x
                              << ", " << expected.lowerLeft.y << ") size " << side << "; corner ("
                              << rt->anchorMin().x << ", " << rt->anchorMin().y << "), expected ("
                              << expected.corner.x << ", " << expected.corner.y << ")";
                ++failures;
            }
        }
    }
    int failures = 0;
};

TEST_F(Choreography, ModelLoopLengthsAreTheLevelTable) {
    const double at16x9[16] = {6, 6, 6, 6, 10, 10, 10, 9.4, 4.5, 9, 4.5, 5.5, 7.3, 4.2, 3.9, 24};
    const double at2400x1080[16] = {4.8, 4.8, 7.5, 7.5, 10.25, 10,  10,  9.4,
                                    4.5, 9,   4.5, 5.5, 7.3,   4.2, 3.9, 24};
    for (const LevelCase& level : Levels()) {
        SCOPED_TRACE(level.level);
        const size_t i = static_cast<size_t>(level.level - 1);
        for (const ScreenModel model : {ScreenModel{1920, 1080}, ScreenModel{1280, 720}}) {
            EXPECT_NEAR(model.LoopSeconds(level.wine), at16x9[i], 1e-5);
            EXPECT_NEAR(model.LoopSeconds(level.water), at16x9[i], 1e-5);
        }
        const ScreenModel wide{2400, 1080};
        EXPECT_NEAR(wide.LoopSeconds(level.wine), at2400x1080[i], 1e-5);
        EXPECT_NEAR(wide.LoopSeconds(level.water), at2400x1080[i], 1e-5);
    }
}

TEST_F(Choreography, ControllerLoopLengthsFollowTheScreen) {
    const double at16x9[16] = {6, 6, 6, 6, 10, 10, 10, 9.4, 4.5, 9, 4.5, 5.5, 7.3, 4.2, 3.9, 24};
    for (const Screen2 screen : kScreens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        Screen::SetSize(screen.width, screen.height);
        const ScreenModel model{screen.width, screen.height};
        ActionButtonTweenController controllerAlone;
        for (const LevelCase& level : Levels()) {
            SCOPED_TRACE(level.level);
            EXPECT_NEAR(controllerAlone.LoopSecondsForLevel(level.level), model.LoopSeconds(level.wine),
                        1e-5);
            if (screen.width * 9 == screen.height * 16) {
                EXPECT_NEAR(controllerAlone.LoopSecondsForLevel(level.level),
                            at16x9[static_cast<size_t>(level.level - 1)], 1e-5);
            }
        }
        EXPECT_EQ(controllerAlone.LoopSecondsForLevel(0), 0.0);
        EXPECT_EQ(controllerAlone.LoopSecondsForLevel(17), 0.0);
    }
}

// Every level on every screen: the start, every frame of the first loop, then a hundred loops on in
// coarse frames, then every frame of another loop. A jump at a restart or a re-anchoring, a wrong
// placement or a wrong duration all leave the path.
TEST_F(Choreography, ButtonsFollowTheirPathsFromTheFirstLoopToTheHundredAndFirst) {
    for (const Screen2 screen : kScreens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        const ScreenModel model{screen.width, screen.height};
        Open(screen.width, screen.height);
        for (const LevelCase& level : Levels()) {
            SCOPED_TRACE(testing::Message() << "level " << level.level);
            failures = 0;
            Start(level.level);
            ExpectOnPath(level, model, "at the start");
            const double loop = model.LoopSeconds(level.wine);
            while (Elapsed() < loop * 1.25 && failures < 3) {
                Frame(1.0 / 60.0);
                ExpectOnPath(level, model, "in the first loops");
            }
            while (Elapsed() < loop * 100.5) {
                Frame(0.3);
            }
            while (Elapsed() < loop * 101.75 && failures < 3) {
                Frame(1.0 / 60.0);
                ExpectOnPath(level, model, "after a hundred loops");
            }
            controller->StopSequences();
        }
    }
}

// Levels 5 to 7 switch corners twice a loop: just before and just after each switch the button stands
// where it stood, in the first loop and in the hundred-and-first.
TEST_F(Choreography, ReanchoringDoesNotMoveTheButtons) {
    for (const Screen2 screen : kScreens) {
        SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
        const ScreenModel model{screen.width, screen.height};
        Open(screen.width, screen.height);
        for (int levelNumber = 5; levelNumber <= 7; ++levelNumber) {
            SCOPED_TRACE(testing::Message() << "level " << levelNumber);
            const LevelCase& level = Levels()[static_cast<size_t>(levelNumber - 1)];
            Start(levelNumber);
            const double loop = model.LoopSeconds(level.wine);
            for (const double cycleStart : {0.0, 100 * loop}) {
                double legEnd = cycleStart;
                for (size_t leg = 0; leg < level.wine.legs.size(); ++leg) {
                    legEnd += model.Seconds(level.wine.legs[leg]);
                    AdvanceTo(legEnd - 1e-4, 0.3);
                    const glm::vec2 wineCorner = wine->anchorMin();
                    const Rect wineBefore = ScreenRectOf(wine);
                    const Rect waterBefore = ScreenRectOf(water);
                    AdvanceTo(legEnd + 1e-4);
                    const Rect wineAfter = ScreenRectOf(wine);
                    const Rect waterAfter = ScreenRectOf(water);
                    // 2e-4 s of motion is well under half a pixel on every screen here.
                    EXPECT_LT(glm::length(wineAfter.min - wineBefore.min), 0.5f) << "after leg " << leg + 1;
                    EXPECT_LT(glm::length(waterAfter.min - waterBefore.min), 0.5f) << "after leg " << leg + 1;
                    // The first and third legs end with a switch.
                    const bool switches = leg == 0 || leg == 2;
                    EXPECT_EQ(wine->anchorMin() != wineCorner, switches) << "after leg " << leg + 1;
                }
            }
            controller->StopSequences();
        }
    }
}

// Where moment t of a loop on screen `from` is taken up on screen `to`: the same leg, as far through it.
double SamePointOfTheLoop(const ScreenModel& from, const ScreenModel& to, const PathCase& path, double t) {
    t = std::fmod(t, from.LoopSeconds(path));
    double taken = 0.0;
    for (const Leg& leg : path.legs) {
        const double d = from.Seconds(leg);
        if (t < d || &leg == &path.legs.back()) {
            return taken + std::min(t / d, 1.0) * to.Seconds(leg);
        }
        t -= d;
        taken += to.Seconds(leg);
    }
    return taken;
}

// A screen that changes size in the middle of a loop (a window resized, a phone's browser gone full screen,
// a tablet turned, a safe area appearing) lays every level out again within the frame that sees it: from
// then on both buttons follow the new screen's path, sized for it, from the same point of the same leg,
// still blocked if they were, and a loop later they are still on it.
TEST_F(Choreography, AScreenResizedMidLoopLaysTheButtonsOutAgainFromTheSamePoint) {
    const struct {
        Screen2 from, to;
        SafeAreaInsets inset;
    } changes[] = {
        {{1920, 1080}, {2400, 1080}, {}},
        {{2402, 892}, {2402, 1081}, {}},
        {{2048, 1536}, {1280, 720}, {}},
        {{1920, 1080}, {1920, 1080}, {90.0f, 0.0f, 60.0f, 0.0f}},
    };
    const double dt = 1.0 / 60.0;
    for (const auto& change : changes) {
        SCOPED_TRACE(testing::Message() << change.from.width << "x" << change.from.height << " to "
                                        << change.to.width << "x" << change.to.height << " inset "
                                        << change.inset.left << ", " << change.inset.right);
        const ScreenModel from{change.from.width, change.from.height};
        const float insetX = change.inset.left + change.inset.right;
        const ScreenModel to{change.to.width - static_cast<int>(insetX), change.to.height};
        const glm::vec2 offset(change.inset.left, 0.0f);
        Open(change.from.width, change.from.height);
        Canvas* canvas = engine->FindObjectOfType<Canvas>();
        for (const LevelCase& level : Levels()) {
            SCOPED_TRACE(testing::Message() << "level " << level.level);
            Screen::SetSize(change.from.width, change.from.height);
            canvas->SetSafeArea({});
            Frame(dt);
            Start(level.level);
            // Into the second loop, partway through a leg.
            const double loop = from.LoopSeconds(level.wine);
            AdvanceTo(loop * 1.37, 0.1);
            controller->BlockButtons();
            const TweenHandle before = controller->wineSequence();
            Screen::SetSize(change.to.width, change.to.height);
            canvas->SetSafeArea(change.inset);
            Frame(dt);
            EXPECT_NE(controller->wineSequence(), before) << "not laid out again";
            double t = SamePointOfTheLoop(from, to, level.wine, loop * 1.37 + dt);
            ExpectOnPathAt(level, to, t, "in the frame that saw the change", offset);
            EXPECT_FALSE(controller->wineActionButtonButton->interactable());
            EXPECT_FALSE(controller->waterActionButtonButton->interactable());
            // A loop later, in coarse frames, then a few fine ones.
            const double newLoop = to.LoopSeconds(level.wine);
            for (double played = 0.0; played < newLoop; played += 0.25) {
                Frame(0.25);
            }
            t += std::ceil(newLoop / 0.25) * 0.25;
            for (int i = 0; i < 5; ++i) {
                Frame(dt);
                t += dt;
                ExpectOnPathAt(level, to, t, "a loop after the change", offset);
            }
            // Nothing changes size: nothing is laid out again.
            const TweenHandle settled = controller->wineSequence();
            Frame(dt);
            EXPECT_EQ(controller->wineSequence(), settled);
            controller->StopSequences();
        }
    }
}

TEST_F(Choreography, GeometryExamplesAt1920x1080) {
    Open(1920, 1080);

    // Level 8: the wine button starts against the right edge, vertically centred.
    Start(8);
    Rect r = ScreenRectOf(wine);
    EXPECT_NEAR(1920.0f - r.max().x, 64.0f, 1e-3f);
    EXPECT_NEAR(1080.0f - r.max().y, 390.0f, 1e-3f);
    // It reaches the centre of the top edge.
    AdvanceTo(2.35f);
    r = ScreenRectOf(wine);
    EXPECT_NEAR(1080.0f - r.max().y, 64.0f, 1e-3f);
    EXPECT_NEAR(r.center().x, 960.0f, 1e-3f);
    controller->StopSequences();

    // Level 11: the inner points are a third of the width in from either side, vertically centred.
    Start(11);
    AdvanceTo(1.25f);
    const Rect wineInner = ScreenRectOf(wine);
    const Rect waterInner = ScreenRectOf(water);
    EXPECT_NEAR(1920.0f - wineInner.center().x, 640.0f, 1e-3f);
    EXPECT_NEAR(wineInner.center().x, 1280.0f, 1e-3f);
    EXPECT_NEAR(waterInner.center().x, 640.0f, 1e-3f);
    EXPECT_NEAR(wineInner.center().y, 540.0f, 1e-3f);
    EXPECT_NEAR(waterInner.center().y, 540.0f, 1e-3f);
}

TEST_F(Choreography, OddScreenHeightCentresOnTheSameWholePixelFromEitherSide) {
    Open(1920, 1081);
    // Level 8's wine button is anchored at the top, its water button at the bottom: both half placements
    // use ⌊1081 / 2⌋ = 540, so their centres lie 540 pixels from their own edges.
    Start(8);
    EXPECT_NEAR(1081.0f - ScreenRectOf(wine).center().y, 540.0f, 1e-3f);
    EXPECT_NEAR(ScreenRectOf(water).center().y, 540.0f, 1e-3f);
    EXPECT_NEAR(wine->anchoredPosition().y,
                controller->defaultWidthHeight * controller->scale() / 2.0f - 540.0f, 1e-3f);
}

} // namespace
} // namespace bl::test
