#include "ServicesTestSupport.h"

#include "engine/services/RatingPrompt.h"

namespace bl::test {
namespace {

using services::RatingAnswer;
using services::RatingMode;
using services::RatingPrompt;

constexpr int64_t kDay = 24 * 60 * 60;

class Rating : public ::testing::Test {
protected:
    std::unique_ptr<RatingPrompt> Open(RatingMode mode = RatingMode::Rule) {
        return std::make_unique<RatingPrompt>(fs.Folder(), mode, fs, [this] { return now; });
    }
    // Shows the prompt if it may, answers it, and says whether it was shown.
    static bool Offer(RatingPrompt& prompt, RatingAnswer answer = RatingAnswer::Later) {
        if (!prompt.MayShowNow()) {
            return false;
        }
        prompt.Show();
        prompt.Answer(answer);
        return true;
    }

    SimulatedPrefsFileSystem fs{"/data"};
    int64_t now = 1'700'000'000;
};

TEST_F(Rating, FixedModesAnswerAsToldAndTheRuleAsksAFreshPlayer) {
    EXPECT_TRUE(Open(RatingMode::Allow)->MayShowNow());
    EXPECT_FALSE(Open(RatingMode::Deny)->MayShowNow());
    EXPECT_TRUE(Open(RatingMode::Rule)->MayShowNow());
    EXPECT_EQ(RatingPrompt::ParseMode("allow"), RatingMode::Allow);
    EXPECT_EQ(RatingPrompt::ParseMode("deny"), RatingMode::Deny);
    EXPECT_FALSE(RatingPrompt::ParseMode("rule"));
}

TEST_F(Rating, TheRuleAsksAtMostThreeTimesAYearAMonthApart) {
    const int64_t start = now;
    auto prompt = Open();
    struct Step {
        int64_t day;
        bool shown;
    };
    const Step steps[] = {{0, true},   {29, false}, {30, true},  {60, true},
                          {90, false}, {364, false}, {365, true}, {366, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.day);
        now = start + s.day * kDay;
        EXPECT_EQ(Offer(*prompt), s.shown);
    }
}

TEST_F(Rating, NoThanksAndRatingEndTheAskingForGoodAcrossRuns) {
    for (RatingAnswer answer : {RatingAnswer::NoThanks, RatingAnswer::Rate}) {
        SimulatedPrefsFileSystem local("/data");
        {
            RatingPrompt prompt(local.Folder(), RatingMode::Rule, local, [this] { return now; });
            ASSERT_TRUE(Offer(prompt, answer));
        }
        RatingPrompt later(local.Folder(), RatingMode::Rule, local, [this] { return now + 5 * 365 * kDay; });
        EXPECT_FALSE(later.MayShowNow());
    }
}

TEST_F(Rating, ShowsAreRememberedAcrossRuns) {
    EXPECT_TRUE(Offer(*Open()));
    now += kDay;
    EXPECT_FALSE(Open()->MayShowNow());
}

TEST_F(Rating, AShowDatedInTheFutureCountsAsRecent) {
    EXPECT_TRUE(Offer(*Open()));
    // The device clock was set back a year.
    now -= 365 * kDay;
    EXPECT_FALSE(Open()->MayShowNow());
}

TEST_F(Rating, AnOpenPromptIsNotOfferedOrOpenedAgain) {
    TraceCapture trace;
    auto prompt = Open(RatingMode::Allow);
    prompt->Show();
    EXPECT_FALSE(prompt->MayShowNow());
    prompt->Show();
    prompt->Answer(RatingAnswer::Later);
    prompt->Answer(RatingAnswer::Rate);
    EXPECT_TRUE(prompt->MayShowNow());
    EXPECT_EQ(trace.Ops("rating", "result"),
              (std::vector<std::string>{"show shown", "query false", "answer later", "query true"}));
}

} // namespace
} // namespace bl::test
