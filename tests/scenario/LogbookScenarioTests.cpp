// The logbook played headless: its pages as the store fills them, the paper it opens at, its play and
// close buttons, and page turns by a player's finger.
#include "ScreensDriver.h"

#include "game/GameManager.h"

#include <map>

namespace bl::scenario {
namespace {

using game::GameManager;
using State = GameManager::GameState;

// What one page shows, compared as a whole. The defaulted comparison takes the children in their
// order, so an expected list has to be written in ascending order, the order in which Page()
// collects them.
struct PageView {
    std::string percent;
    std::string rank;
    std::vector<int> children;
    bool operator==(const PageView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageView. Without it a failed comparison prints the bytes of the struct. A page at 80 prints as
// {"80", "-HAMMERED-", {0 1 2 6 }}.
void PrintTo(const PageView& p, std::ostream* os) {
    *os << "{\"" << p.percent << "\", \"" << p.rank << "\", {";
    for (int c : p.children) {
        *os << c << ' ';
    }
    *os << "}}";
}

const PageView kLocked{"-LOCKED-", "-LOCKED-", {}};
// The percent sign tells a page without a score from one that has stored 0: the first shows "0%"
// with decoration 7, the second shows a bare "0" with decoration 6.
const PageView kNew{"0%", "", {7}};

// Level n's page (1 to 16): its two texts and which of its decorations 0 to 7 are switched on.
PageView Page(const ScreensDriver& d, int n) {
    // Levels count from 1 and the scene's arrays from 0, so level 1 reads the elements "[0]" and
    // level 16 the elements "[15]".
    const std::string i = "[" + std::to_string(n - 1) + "]";
    PageView page{d.TextOf("bookPagePercentTexts" + i), d.TextOf("bookPageScoreTexts" + i), {}};
    // Going upwards keeps the list sorted for the comparison. Each decoration is asked for its own
    // switch and not for being visible, because pages outside the open spread are read as well.
    for (int c = 0; c < 8; ++c) {
        if (d.ActiveSelf("bookPageObjecs" + i + "/" + std::to_string(c))) {
            page.children.push_back(c);
        }
    }
    return page;
}

// The paper of the latest "book" record, or -1 when the book has not been opened yet, which no
// expected paper equals. Papers count from 1 and carry two levels each, so level index 9 is on
// paper 9 / 2 + 1 = 5.
int LastPaper(const ScreensDriver& d) {
    const Record r = d.Last("book");
    return r.type.empty() ? -1 : r.fields["paper"].get<int>();
}

// Runs the frames of one screen transition and a frame more.
void Transition(ScreensDriver& d) { d.RunSeconds(1.5 + ScreensDriver::kFrame); }

TEST(Logbook, AFreshStoreShowsTheFirstPageNewAndEveryOtherLocked) {
    ScreensDriver d;
    d.Call("LogbookClicked");
    Transition(d);
    EXPECT_EQ(Page(d, 1), kNew);
    for (int n = 2; n <= 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Page(d, n), kLocked);
    }
    EXPECT_EQ(LastPaper(d), 1);
    EXPECT_TRUE(d.Active("bookCanvas"));
    EXPECT_TRUE(d.ActiveSelf("bookCamera"));
    EXPECT_FALSE(d.Active("menuCanvas"));
    EXPECT_FALSE(d.ActiveSelf("worldObjects"));
    EXPECT_FALSE(d.Active("fadeCanvas"));
    // With the book open the game is in neither the menu nor a level, and the state says so.
    EXPECT_EQ(GameManager::Instance()->gameState, State::NONE);
    // The main camera waits in the game view, so that a level started from the book needs no move.
    EXPECT_EQ(d.Last("camera").fields["view"], "game");
}

TEST(Logbook, StoredScoresFallInTheirBandsAndLockedPagesIgnoreTheirs) {
    // The keys count levels from 1. Neighbouring scores sit on both sides of each change of rank:
    // 74 and 75, 89 and 90, 99 and 100, with 101 just past the top. Level_2 is left out on
    // purpose, to show an unlocked page that has no entry at all.
    const std::map<std::string, int> stored = {
        {"Level_1", 80},  {"Level_3", 74},  {"Level_4", 75},  {"Level_5", 89},  {"Level_6", 90},
        {"Level_7", 99},  {"Level_8", 100}, {"Level_9", 49},  {"Level_10", 101}, {"Level_11", -5},
        {"Level_12", 0},  {"Level_13", 95},
    };
    ScreensDriver d({.seed = [&](PlayerPrefs& prefs) {
        // An index counted from 0: 11 unlocks levels 1 to 12. Level_13 with its 95 is therefore
        // the first locked page, and the one whose score must not show.
        prefs.SetInt("UnlockedLevelIndex", 11);
        prefs.SetInt("CurrentLevelIndex", 9);
        for (const auto& [key, score] : stored) {
            prefs.SetInt(key, score);
        }
    }});
    d.Call("LogbookClicked");
    Transition(d);
    // One entry for each level, in order. The loop below reads expected[n - 1] up to n = 16, so
    // the array must keep 16 entries.
    const PageView expected[] = {
        {"80", "-HAMMERED-", {0, 1, 2, 6}},
        kNew,
        {"74", "-TIPSY-", {0, 1, 6}},
        {"75", "-HAMMERED-", {0, 1, 2, 6}},
        {"89", "-HAMMERED-", {0, 1, 2, 6}},
        {"90", "-WASTED-", {0, 1, 2, 3, 6}},
        {"99", "-WASTED-", {0, 1, 2, 3, 6}},
        {"100", "-CAPTAIN VOLM-", {4, 6}},
        // Outside every band: the number, the rank text as it was, and only the mark of a stored score.
        {"49", "", {6}},
        {"101", "", {6}},
        // A negative value counts as no score.
        kNew,
        {"0", "", {6}},
        // Above the unlocked index, a stored score changes nothing.
        kLocked,
        kLocked,
        kLocked,
        kLocked,
    };
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Page(d, n), expected[n - 1]);
    }
    // Level index 9 is level 10, on the spread of levels 9 and 10.
    EXPECT_EQ(LastPaper(d), 5);
}

// The pages are kept between openings and drawn over, so what an earlier score left on a page
// matters to the next drawing. That is why this test opens the book twice in one driver.
TEST(Logbook, APlayedPageIsRedrawnFromItsScoreEachTimeTheBookOpens) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) {
        prefs.SetInt("UnlockedLevelIndex", 2);
        prefs.SetInt("Level_1", 95);
    }});
    d.Call("LogbookClicked");
    Transition(d);
    ASSERT_EQ(Page(d, 1), (PageView{"95", "-WASTED-", {0, 1, 2, 3, 6}}));

    // A score outside the bands hides the earlier rank's decorations and keeps its title.
    PlayerPrefs::Default().SetInt("Level_1", 30);
    // Both scores are stored while the book is open, and the pages are checked only after it has
    // been closed and opened again. Page 2 goes from new to the top rank, which must also switch
    // off its decoration 7.
    PlayerPrefs::Default().SetInt("Level_2", 100);
    d.Call("BookCloseButtonClicked");
    Transition(d);
    d.Call("LogbookClicked");
    Transition(d);
    EXPECT_EQ(Page(d, 1), (PageView{"30", "-WASTED-", {6}}));
    EXPECT_EQ(Page(d, 2), (PageView{"100", "-CAPTAIN VOLM-", {4, 6}}));
    EXPECT_EQ(Page(d, 3), kNew);
}

TEST(Logbook, EightyPercentOnTheFirstLevelShowsOnItsPageAfterClose) {
    ScreensDriver d;
    // The bot is set before the level starts. With these settings it is expected to end the level
    // on 80, inside the band from 75 to 89, where the default settings used in the next test reach
    // 100.
    d.PlayPerfectly({true, 10, 0, {}});
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
    d.StopBot();
    d.Call("CloseButtonClicked");
    Transition(d);
    EXPECT_EQ(Page(d, 1), (PageView{"80", "-HAMMERED-", {0, 1, 2, 6}}));
    EXPECT_EQ(Page(d, 2), kNew);
    EXPECT_EQ(Page(d, 3), kLocked);
    EXPECT_EQ(LastPaper(d), 1);
}

TEST(Logbook, ClosingAResultOpensTheBookAtTheLevelsSpread) {
    // Only the unlocked index is stored. Continuing plays that level, index 4, so its result is
    // looked for on page 5, and the book must open at paper 4 / 2 + 1 = 3 with the pages of index
    // 4 and 5.
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 4); }});
    d.PlayPerfectly();
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
    d.StopBot();
    d.Call("CloseButtonClicked");
    Transition(d);
    EXPECT_EQ(LastPaper(d), 3);
    EXPECT_TRUE(d.Active("bookPage[4]"));
    EXPECT_TRUE(d.Active("bookPage[5]"));
    EXPECT_FALSE(d.Active("bookPage[3]"));
    EXPECT_EQ(Page(d, 5), (PageView{"100", "-CAPTAIN VOLM-", {4, 6}}));
}

TEST(Logbook, ClosingTheEndScreenOpensTheLastSpreadWithTheRegularSprites) {
    // Index 15 is the last level, so the next button of its result leads to the end screen and not
    // to a further level.
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 15); }});
    d.PlayPerfectly();
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([&] { return d.Active("successButtons"); }));
    d.StopBot();
    d.Call("NextButtonClicked");
    Transition(d);
    ASSERT_TRUE(d.Active("endCanvas"));
    ASSERT_TRUE(d.ActiveSelf("spritesEnd"));
    d.Call("EndCloseButtonClicked");
    Transition(d);
    EXPECT_EQ(LastPaper(d), 8);
    EXPECT_TRUE(d.Active("bookPage[14]"));
    EXPECT_TRUE(d.Active("bookPage[15]"));
    EXPECT_TRUE(d.ActiveSelf("sprites"));
    EXPECT_FALSE(d.ActiveSelf("spritesEnd"));
    EXPECT_FALSE(d.Active("endCanvas"));
    EXPECT_EQ(Page(d, 16), (PageView{"100", "-CAPTAIN VOLM-", {4, 6}}));
}

TEST(Logbook, APagesPlayButtonStartsItsLevelOrTheCurrentOneWhileLocked) {
    struct Case {
        const char* what;
        int unlocked;
        int current;
        const char* button;
        int startedIndex;
    };
    // Each button has to lie on the spread the book opens at, since a player can press only what
    // is shown. Current index 0 opens the pages of index 0 and 1, current index 2 those of 2 and
    // 3. In the last row page 3 is locked, so the press starts level index 2, the current one.
    const Case cases[] = {
        {"an unlocked page", 3, 0, "bookPagePlayButton[1]", 1},
        {"a locked page", 0, 0, "bookPagePlayButton[1]", 0},
        {"a locked page beside the current level", 2, 2, "bookPagePlayButton[3]", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreensDriver d({.seed = [&](PlayerPrefs& prefs) {
            prefs.SetInt("UnlockedLevelIndex", c.unlocked);
            prefs.SetInt("CurrentLevelIndex", c.current);
        }});
        d.Call("LogbookClicked");
        Transition(d);
        const PlayerPress press = PressButtonAsPlayer(c.button);
        ASSERT_TRUE(press.acted) << press.message;
        // The state changes with the press itself, while the screens and the level index are read
        // only after the transition has run.
        EXPECT_EQ(GameManager::Instance()->gameState, State::GAMEOVER);
        Transition(d);
        EXPECT_EQ(GameManager::Instance()->CurrentLevelIndex(), c.startedIndex);
        EXPECT_FALSE(d.Active("bookCanvas"));
        EXPECT_FALSE(d.ActiveSelf("bookCamera"));
        EXPECT_TRUE(d.Active("gameCanvas"));
        EXPECT_TRUE(d.ActiveSelf("bottlesContainer"));
        EXPECT_EQ(d.TextOf("levelText"), "LEVEL " + std::to_string(c.startedIndex + 1));
    }
}

TEST(Logbook, ClosingTheBookRestartsTheMenuMusicInTheMenuViewWhereverItWasEntered) {
    for (const bool fromPause : {false, true}) {
        SCOPED_TRACE(fromPause ? "entered from the pause overlay" : "entered from the menu");
        ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); }});
        if (fromPause) {
            d.Call("ContinueGameClicked");
            ASSERT_TRUE(d.RunUntil([] { return GameManager::Instance()->gameState == State::GAME; }));
            d.Call("PauseGame");
            d.Call("CloseButtonClicked");
        } else {
            d.Call("LogbookClicked");
        }
        Transition(d);
        ASSERT_TRUE(d.Active("bookCanvas"));
        EXPECT_EQ(Time::timeScale(), 1.0f);

        const double closed = d.Now();
        // Records from here on belong to the closing. The level's own music and camera records,
        // made on the way in from the pause, must not be counted.
        const size_t before = d.records.size();
        d.Call("BookCloseButtonClicked");
        EXPECT_EQ(GameManager::Instance()->gameState, State::NONE);
        Transition(d);
        std::vector<Record> music, cameras;
        for (size_t i = before; i < d.records.size(); ++i) {
            const Record& r = d.records[i];
            if (r.type == "music") {
                music.push_back(r);
            } else if (r.type == "camera") {
                cameras.push_back(r);
            }
        }
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0].fields["view"], "menu");
        // The camera moves half a second after the press, and the music starts when the whole
        // transition of 1.5 s is over. Each may be late by one frame, and the 1e-6 absorbs
        // rounding in the added times.
        EXPECT_NEAR(cameras[0].t - closed, 0.5, ScreensDriver::kFrame + 1e-6);
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0].fields["op"], "play");
        EXPECT_FLOAT_EQ(music[0].fields["volume"].get<float>(), 0.8f);
        EXPECT_NEAR(music[0].t - closed, 1.5, ScreensDriver::kFrame + 1e-6);
        EXPECT_EQ(GameManager::Instance()->gameState, State::MENU);
        EXPECT_TRUE(d.Active("menuCanvas"));
        EXPECT_TRUE(d.ActiveSelf("worldObjects"));
        EXPECT_FALSE(d.Active("bookCanvas"));
        EXPECT_FALSE(d.Active("gameCanvas"));
        EXPECT_FALSE(d.ActiveSelf("bookCamera"));
    }
}

TEST(Logbook, APlayerTurnsThePagesButNotThroughTheFade) {
    // Every level is unlocked but no current level is stored, so the book opens at paper 1 and has
    // papers to turn to.
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 15); }});
    // The book spans x 153.6 to 1766.4; its right page's outer edge band is 129 px wide.
    const float edgeX = 1740.0f;
    const float edgeY = 540.0f;
    d.Call("LogbookClicked");
    d.RunSeconds(0.2);
    // Under the fade neither the menu's start button nor the book takes a press.
    d.Tap(960.0f, 600.0f);
    // The first tap came about 0.2 s into the transition, with the menu still up. This wait brings
    // the second to about 0.8 s, when the book has replaced the menu and its edge lies under the
    // finger. The next second takes the run past the end of the fade.
    d.RunSeconds(0.6);
    d.Tap(edgeX, edgeY);
    d.RunSeconds(1.0);
    ASSERT_FALSE(d.Active("fadeCanvas"));
    EXPECT_EQ(LastPaper(d), 1);
    EXPECT_TRUE(d.Active("bookCanvas"));
    EXPECT_FALSE(d.Active("gameCanvas"));

    d.Tap(edgeX, edgeY);
    d.RunSeconds(0.5);
    EXPECT_EQ(LastPaper(d), 2);
    d.Key(KeyCode::RightArrow);
    d.RunSeconds(0.5);
    EXPECT_EQ(LastPaper(d), 3);
    d.Key(KeyCode::GamepadDpadLeft);
    d.RunSeconds(0.5);
    EXPECT_EQ(LastPaper(d), 2);
    EXPECT_TRUE(d.Active("bookPage[2]"));
    EXPECT_TRUE(d.Active("bookPage[3]"));
    // The spread shown has its own play buttons.
    const PlayerPress press = PressButtonAsPlayer("bookPagePlayButton[3]");
    EXPECT_TRUE(press.acted) << press.message;
    Transition(d);
    EXPECT_EQ(GameManager::Instance()->CurrentLevelIndex(), 3);
}

} // namespace
} // namespace bl::scenario
