/*
 * Checks which render resolutions the graphic settings offer, which one start-up applies and which
 * choice is kept in the preferences. The choice is stored as an index into a list of widths cut to
 * the display, and the height follows from the display's shape. The fixture puts the stored index
 * and the display in place first, then creates the singleton and runs its start step.
 */
#include "PlixTestSupport.h"

#include "plix/singletons/PLIXGraphicSettings.h"

namespace bl::test {
namespace {

using plix::PLIXGraphicSettings;

class GraphicSettings : public PlixTest {
protected:
    PLIXGraphicSettings& StartUp(int displayWidth, int displayHeight, std::optional<int> stored = std::nullopt) {
        Launch();
        if (stored) {
            // Launch builds a new preferences store, so the index must be written after it, and
            // before the singleton is created.
            prefs->SetInt(PLIXGraphicSettings::kResolutionKey, *stored);
            prefs->Save();
        }
        Screen::SetDisplay({displayWidth, displayHeight});
        PLIXGraphicSettings* settings = PLIXGraphicSettings::Instance();
        Frames(1);
        return *settings;
    }
    // An absent key gives nullopt, which keeps a choice never stored apart from a stored index 0.
    std::optional<int> Stored() const {
        return prefs->HasKey(PLIXGraphicSettings::kResolutionKey)
                   ? std::optional(prefs->GetInt(PLIXGraphicSettings::kResolutionKey, -1))
                   : std::nullopt;
    }
    std::pair<int, int> RenderSize() const { return {Screen::width(), Screen::height()}; }
};

TEST_F(GraphicSettings, TheWidthListFitsTheDisplayAndTheStartResolutionKeepsItsShape) {
    // The start width is the entry at index 4, or the last entry when the list is shorter. For
    // 2400 x 1080 that is 1920, with a height of 1920 * 1080 / 2400 = 864.
    struct Case {
        int displayWidth, displayHeight;
        int lastWidth;
        size_t widths;
        int index;
        std::pair<int, int> render;
    };
    const Case cases[] = {
        {2400, 1080, 2400, 8, 4, {1920, 864}},
        {1600, 720, 1600, 4, 3, {1600, 720}},
        {3840, 2160, 3840, 11, 4, {1920, 1080}},
        {1920, 1080, 1920, 5, 4, {1920, 1080}},  // a width equal to the display's stays
        {3200, 1440, 2960, 10, 4, {1920, 864}},
        {1080, 2400, 2400, 8, 4, {1920, 864}},   // reported in portrait, measured as landscape
        {1366, 768, 1366, 3, 2, {1366, 768}},
        {800, 480, 800, 1, 0, {800, 480}},       // narrower than every width: its own width alone
    };
    // The cases share one data folder, so an index stored by one start step would carry over into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.displayWidth) + "x" + std::to_string(c.displayHeight));
        PLIXGraphicSettings& settings = StartUp(c.displayWidth, c.displayHeight);
        EXPECT_EQ(settings.ScreenWidths().size(), c.widths);
        EXPECT_EQ(settings.ScreenWidths().back(), c.lastWidth);
        EXPECT_EQ(settings.CurrentScreenWidthIndex(), c.index);
        EXPECT_EQ(RenderSize(), c.render);
        EXPECT_EQ(Stored(), std::nullopt) << "the start step stored a choice";
        EXPECT_EQ(Application::targetFrameRate(), 60);
    }
}

TEST_F(GraphicSettings, TheButtonCyclesThroughTheListAndStoresEachStep) {
    PLIXGraphicSettings& settings = StartUp(2400, 1080);
    EXPECT_EQ(settings.ChangeResolution(), "2160 x 972");
    EXPECT_EQ(Stored(), 5);
    EXPECT_EQ(settings.ChangeResolution(), "2340 x 1053");
    EXPECT_EQ(settings.ChangeResolution(), "2400 x 1080");
    // After index 7, the last, the step wraps to 0. The height is cut, not rounded: 1024 * 1080 /
    // 2400 = 460.8 gives 460.
    EXPECT_EQ(settings.ChangeResolution(), "1024 x 460");
    EXPECT_EQ(Stored(), 0);
    EXPECT_EQ(RenderSize(), (std::pair{1024, 460}));
}

TEST_F(GraphicSettings, AStoredChoiceIsAppliedAtStartAndOneOutsideTheListFallsBackToTheSmallest) {
    struct Case {
        int stored;
        std::pair<int, int> render;
        int storedAfter;
    };
    // A display 2400 wide has eight widths, indices 0 to 7, so 10 and -3 are outside; both become
    // 0 in the store too.
    const Case cases[] = {{6, {2340, 1053}, 6}, {10, {1024, 460}, 0}, {-3, {1024, 460}, 0}, {7, {2400, 1080}, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        PLIXGraphicSettings& settings = StartUp(2400, 1080, c.stored);
        EXPECT_EQ(RenderSize(), c.render);
        EXPECT_EQ(Stored(), c.storedAfter);
        EXPECT_EQ(settings.CurrentScreenWidthIndex(), c.storedAfter);
    }
    // The singleton of the last case is still alive, at index 7.
    EXPECT_EQ(PLIXGraphicSettings::Instance()->ChangeResolutionToCurrentIndex(), "RESOLUTION: 2400 x 1080");
}

TEST_F(GraphicSettings, ADisplayWithoutASizeFallsBackToTheRenderSize) {
    Launch();
    // With a 0 x 0 display the list and the shape come from this size, so 1280 becomes the widest
    // entry.
    Screen::SetSize(1280, 720);
    Screen::SetDisplay({0, 0});
    PLIXGraphicSettings* settings = PLIXGraphicSettings::Instance();
    Frames(1);
    EXPECT_EQ(settings->ScreenWidths().back(), 1280);
    EXPECT_EQ(RenderSize(), (std::pair{1280, 720}));
}

} // namespace
} // namespace bl::test
