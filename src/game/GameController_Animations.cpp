// The characters at the bar: the bartender's endless work, the captain's drink, smash, miss and
// block, the wife's drink and her arm when she has had one water too many; with their sounds.
#include "engine/core/Random.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/ShakeIt.h"

namespace bl::game {
namespace {

constexpr double kQuickMove = 0.13;

// The captain's and the wife's rest poses, which every animation returns to.
constexpr glm::vec3 kCaptainHeadRest{1.8f, -0.2f, 0.0f};
// Rest values are absolute targets, so repeated moves cannot drift. They must agree with the pose
// the scene is built in, or the first move would leave the figure somewhere else.
constexpr glm::vec3 kCaptainArmRestRotation{0.0f, 0.0f, 270.0f};
constexpr float kCaptainArmRestY = -1.2f;
constexpr float kCaptainArmRestX = 0.25f;
constexpr glm::vec3 kWifeHeadRest{2.15f, -0.035f, 0.0f};

glm::vec3 Roll(float degrees) { return {0.0f, 0.0f, degrees}; }

// One of the bartender's arms: 0, 10, 20, 10 degrees, half a second each, for ever.
TweenHandle SwingArm(Transform& arm) {
    // The last step at 10 degrees leads down into the first at 0, so the 2-second cycle closes
    // without a jump, and the linear ease keeps the arm at an even 20 degrees a second.
    Sequence sequence = Sequence::Create();
    for (float z : {0.0f, 10.0f, 20.0f, 10.0f}) {
        sequence.Chain(Tweens::LocalRotation(arm, Roll(z), 0.5).SetEase(Ease::Linear));
    }
    sequence.SetCycles(-1);
    return sequence.Start();
}

} // namespace

// One cycle lasts 2.4 seconds: 1.16 each way and a rest of 0.04 at each end. It repeats without
// end, so Start calls it once.
void GameController::BartendersHandAnim() {
    Sequence sequence = Sequence::Create();
    sequence.Chain(Tweens::LocalPositionX(*bartendersHand, 0.2f, 1.16));
    sequence.ChainDelay(0.04);
    sequence.Chain(Tweens::LocalPositionX(*bartendersHand, -1.3f, 1.16));
    sequence.ChainDelay(0.04);
    sequence.SetCycles(-1);
    _bartenderHandSequence = sequence.Start();
}

void GameController::BartendersArmAnim() { _bartenderArmSequence = SwingArm(*bartendersArmOne); }

void GameController::BartendersArmTwoAnim() { _bartenderArmTwoSequence = SwingArm(*bartendersArmTwo); }

// Group runs a tween beside the step before it and Chain starts the next step, so head and arm go
// out together in 0.13 seconds and back in another 0.13. The sounds are spread over 0.4 seconds
// and so run in a sequence of their own.
void GameController::CaptainDrinksAnim() {
    Sequence sequence = Sequence::Create();
    sequence.Group(Tweens::LocalPosition(*captainsHead, {1.5f, -0.4f, 0.0f}, kQuickMove));
    sequence.Group(Tweens::LocalRotation(*captainsArm, Roll(310.0f), kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, -1.1f, kQuickMove));
    sequence.Chain(Tweens::LocalPosition(*captainsHead, kCaptainHeadRest, kQuickMove));
    sequence.Group(Tweens::LocalRotation(*captainsArm, kCaptainArmRestRotation, kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, kCaptainArmRestY, kQuickMove));
    _captainDrinksSequence = sequence.Start();
    PlayDrinkAudio();
}

void GameController::PlayDrinkAudio() {
    Sequence sequence = Sequence::Create();
    sequence.ChainCallback([this] { PlayOnce(plopClip, Random::Range(0.8f, 0.9f)); });
    sequence.ChainDelay(0.2);
    sequence.ChainCallback([this] { PlayOnce(gulpClip, Random::Range(0.6f, 0.8f)); });
    sequence.ChainDelay(0.2);
    sequence.ChainCallback([this] {
        // An empty list would leave no valid index to draw, so the sip then ends without this
        // sound.
        if (pleasureSoundClips.empty()) {
            return;
        }
        const int index = Random::Range(0, static_cast<int>(pleasureSoundClips.size()));
        PlayOnce(pleasureSoundClips[static_cast<size_t>(index)], Random::Range(0.3f, 0.4f));
    });
    sequence.Start();
}

// The arm's rotation is left alone here, so the way back restores only the head's position and the
// arm's height.
void GameController::CaptainSmashesAnim() {
    Sequence sequence = Sequence::Create();
    sequence.Group(Tweens::LocalPosition(*captainsHead, {1.925f, -0.075f, 0.0f}, kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, -1.4f, kQuickMove));
    sequence.Chain(Tweens::LocalPosition(*captainsHead, kCaptainHeadRest, kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, kCaptainArmRestY, kQuickMove));
    _captainSmashesSequence = sequence.Start();
    PlaySmashAudio();
}

void GameController::PlaySmashAudio() { PlayOnce(smashClip, Random::Range(0.85f, 0.95f)); }

// Moves only the arm, while CaptainBlockedAnim moves only the head, so the two can run together
// when a miss also brings a block. Unlike the captain's other moves, this one shifts the arm's x
// and must restore it too.
void GameController::CaptainMissesAnim() {
    RumbleForMiss();
    if (shakeIt != nullptr) {
        shakeIt->ShakeItBaby();
    }
    Sequence sequence = Sequence::Create();
    sequence.Group(Tweens::LocalRotation(*captainsArm, Roll(260.0f), kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, -1.3f, kQuickMove));
    sequence.Group(Tweens::LocalPositionX(*captainsArm, 0.15f, kQuickMove));
    sequence.Chain(Tweens::LocalRotation(*captainsArm, kCaptainArmRestRotation, kQuickMove));
    sequence.Group(Tweens::LocalPositionY(*captainsArm, kCaptainArmRestY, kQuickMove));
    sequence.Group(Tweens::LocalPositionX(*captainsArm, kCaptainArmRestX, kQuickMove));
    _captainMissesSequence = sequence.Start();
    PlayMissedAudio();
}

void GameController::PlayMissedAudio() { PlayOnce(missedClip, Random::Range(0.4f, 0.5f)); }

void GameController::CaptainBlockedAnim() {
    RumbleForBlock();
    if (shakeIt != nullptr) {
        shakeIt->ShakeItBabyTwo();
    }
    Sequence sequence = Sequence::Create();
    // Twelve rolls of 0.25 seconds make 3 seconds, the block time set in ApplyRules, so the head
    // settles about when the buttons come free; change the two together. The last 0 leaves the
    // head upright.
    for (float z : {-7.5f, 0.0f, 5.5f, 0.0f, -5.5f, 0.0f, 7.5f, 0.0f, -4.5f, 0.0f, 6.5f, 0.0f}) {
        sequence.Chain(Tweens::LocalRotation(*captainsHead, Roll(z), 0.25));
    }
    _captainMissesSequence = sequence.Start();
}

void GameController::WifeDrinksAnim() {
    Sequence sequence = Sequence::Create();
    sequence.Chain(Tweens::LocalPosition(*wifesHead, {1.95f, -0.085f, 0.0f}, kQuickMove));
    sequence.Chain(Tweens::LocalPosition(*wifesHead, kWifeHeadRest, kQuickMove));
    _wifeDrinksSequence = sequence.Start();
    PlayWifeDrinksdAudio();
}

void GameController::PlayWifeDrinksdAudio() { PlayOnce(wifeHicup, Random::Range(0.55f, 0.65f)); }

// The arm appears after 1.0 second, is drawn back by 1.7 and lands at 2.0, where the hit sound and
// the captain's jolt start. Busted2 follows at 2.5, once the head is at rest again. The arm stays
// visible, rolled to -25 degrees, until CleanUp hides it and clears its rotation.
void GameController::WifeArmAnim() {
    Sequence sequence = Sequence::Create();
    sequence.ChainDelay(1.0);
    sequence.ChainCallback([this] { wifesArm->gameObject().SetActive(true); });
    sequence.ChainDelay(0.2);
    sequence.Chain(Tweens::LocalRotation(*wifesArm, Roll(20.0f), 0.5));
    sequence.ChainDelay(0.1);
    sequence.Chain(Tweens::LocalRotation(*wifesArm, Roll(-25.0f), 0.2));
    sequence.ChainCallback([this] { PlayOnce(wifeHit, 0.75f); });
    sequence.Chain(Tweens::LocalPosition(*captainsHead, {1.5f, -0.4f, 0.0f}, 0.2));
    sequence.Chain(Tweens::LocalPosition(*captainsHead, kCaptainHeadRest, 0.3));
    sequence.ChainCallback([this] { Busted2(); });
    sequence.Start();
}

} // namespace bl::game
