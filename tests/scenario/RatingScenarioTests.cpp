// The rating prompt as the close button of a level raises it: once per load of the game scene, over
// the logbook, closed by one of its three answers.
#include "ScreensDriver.h"

#include "game/GameManager.h"

namespace bl::scenario {
namespace {

using game::GameManager;
using State = GameManager::GameState;

// Plays into the current level, pauses it and closes it to the logbook.
void CloseFromPause(ScreensDriver& d, const std::string& startWith, std::optional<int> arg = std::nullopt) {
    d.Call(startWith, arg);
    ASSERT_TRUE(d.RunUntil([] { return GameManager::Instance()->gameState == State::GAME; }));
    d.Call("PauseGame");
    d.Call("CloseButtonClicked");
    d.RunSeconds(1.5 + ScreensDriver::kFrame);
}

std::vector<std::string> RatingOps(const ScreensDriver& d) {
    std::vector<std::string> ops;
    for (const Record& r : d.Of("rating")) {
        ops.push_back(r.fields["op"].get<std::string>() + ":" + r.fields["result"].dump());
    }
    return ops;
}

TEST(RatingPrompt, AskedOnceAtACloseOfLevelsThreeToSixAndAnsweredOnItsModal) {
    struct Case {
        const char* answerButton;
        const char* answer;
    };
    const Case cases[] = {{"ratingLaterButton", "later"}, {"ratingNoThanksButton", "noThanks"},
                          {"ratingRateButton", "rate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScreensDriver d({.seed = [](PlayerPrefs& prefs) {
            prefs.SetInt("UnlockedLevelIndex", 4);
            prefs.SetInt("CurrentLevelIndex", 3);
        }});
        CloseFromPause(d, "BookPlayOrRestartButtonClicked", 3);
        EXPECT_EQ(RatingOps(d), (std::vector<std::string>{"query:true", "show:\"shown\""}));
        // The modal lies over the logbook, and takes the presses there.
        ASSERT_TRUE(d.Active("ratingPromptCanvas"));
        EXPECT_TRUE(d.Active("bookCanvas"));
        EXPECT_FALSE(PressButtonAsPlayer("bookCloseButton").reached);
        const PlayerPress press = PressButtonAsPlayer(c.answerButton);
        ASSERT_TRUE(press.acted) << press.message;
        EXPECT_FALSE(d.Active("ratingPromptCanvas"));
        EXPECT_EQ(RatingOps(d).back(), std::string("answer:\"") + c.answer + "\"");

        // The second close takes the interruption slot (over 10 s have passed), which skips the prompt.
        const size_t asked = RatingOps(d).size();
        CloseFromPause(d, "BookPlayOrRestartButtonClicked", 4);
        EXPECT_EQ(RatingOps(d).size(), asked);
        // The third asks the service again, but the prompt was shown in this load of the scene already.
        CloseFromPause(d, "BookPlayOrRestartButtonClicked", 4);
        const std::vector<std::string> ops = RatingOps(d);
        ASSERT_EQ(ops.size(), asked + 1);
        EXPECT_EQ(ops.back(), "query:true");
        EXPECT_FALSE(d.Active("ratingPromptCanvas"));
    }
}

TEST(RatingPrompt, AServiceThatSaysNoShowsNothingAndIsAskedAgainLater) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) {
                         prefs.SetInt("UnlockedLevelIndex", 4);
                         prefs.SetInt("CurrentLevelIndex", 2);
                     },
                     .rating = services::RatingMode::Deny});
    // The first close asks; the second takes the interruption slot; the third asks again.
    CloseFromPause(d, "BookPlayOrRestartButtonClicked", 2);
    CloseFromPause(d, "BookPlayOrRestartButtonClicked", 3);
    EXPECT_EQ(RatingOps(d), (std::vector<std::string>{"query:false"}));
    CloseFromPause(d, "BookPlayOrRestartButtonClicked", 3);
    EXPECT_EQ(RatingOps(d), (std::vector<std::string>{"query:false", "query:false"}));
    EXPECT_FALSE(d.Active("ratingPromptCanvas"));
}

TEST(RatingPrompt, NotAskedOutsideLevelsThreeToSix) {
    for (const int index : {1, 6}) {
        SCOPED_TRACE(index);
        ScreensDriver d({.seed = [index](PlayerPrefs& prefs) {
            prefs.SetInt("UnlockedLevelIndex", index);
            prefs.SetInt("CurrentLevelIndex", index);
        }});
        CloseFromPause(d, "BookPlayOrRestartButtonClicked", index);
        EXPECT_TRUE(RatingOps(d).empty());
    }
}

} // namespace
} // namespace bl::scenario
