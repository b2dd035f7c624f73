#include "TweenTestSupport.h"

namespace bl::test {
namespace {

TEST_F(TweenTest, ChainedElementsRunInOrder) {
    Sequence::Create()
        .Chain(BL_VALUE_TWEEN(1.0f, 1.0).SetEase(Ease::Linear))
        .ChainCallback([this] { log.push_back("a@" + std::to_string(value)); })
        .ChainDelay(0.5)
        .Chain(BL_VALUE_TWEEN(0.0f, 1.0).SetEase(Ease::Linear))
        .ChainCallback([this] { log.push_back("b@" + std::to_string(value)); })
        .Start();
    tweens->Advance(1.25);
    EXPECT_EQ(value, 1.0f);
    tweens->Advance(0.75);
    EXPECT_FLOAT_EQ(value, 0.5f);
    tweens->Advance(10.0);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1.000000", "b@0.000000"}));
    EXPECT_EQ(tweens->ActiveSequenceCount(), 0);
}

} // namespace
} // namespace bl::test
