// A choreography started over a running one replaces it: the loops that were running could otherwise
// never be stopped, and would keep moving the buttons after the level ends.
#include "ActionButtonTestScene.h"

namespace bl::test {
namespace {

class ActionButtonRestart : public ActionButtonScene {};

TEST_F(ActionButtonRestart, StartingOverARunningChoreographyReplacesIt) {
    Open(1920, 1080);
    for (int level : {10, 3, 3, 16}) {
        Start(level);
        EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 2) << "level " << level;
        AdvanceTo(1.5);
    }
    controller->StopSequences();
    EXPECT_EQ(TweenEngine::Current()->ActiveSequenceCount(), 0);
    const glm::vec2 wineAt = wine->anchoredPosition();
    const glm::vec2 waterAt = water->anchoredPosition();
    AdvanceTo(6.0);
    EXPECT_EQ(wine->anchoredPosition(), wineAt);
    EXPECT_EQ(water->anchoredPosition(), waterAt);
}

} // namespace
} // namespace bl::test
