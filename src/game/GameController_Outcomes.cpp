// The end of a level: the result overlay, the stored best, the next level unlocked, achievements.
#include "engine/core/Language.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ActionButtonTweenController.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/Ranks.h"
#include "game/ReducedMotion.h"
#include "game/ReplayRecorder.h"
#include "plix/singletons/PLIXAnalyticsController.h"
#include "plix/singletons/PLIXGameServicesController.h"


namespace bl::game {
namespace {

// The result images start larger than they end: they appear at 1.25 and shrink to 0.75 in their
// entrance.
constexpr glm::vec3 kEntranceScale(1.25f);
constexpr glm::vec3 kRestScale(0.75f);
constexpr float kFailureSoundVolume = 0.95f;

// Levels are reported counting from 1, so index 0 goes out as level 1. Without an analytics
// controller nothing is reported.
void ReportLevelEnd(const GameManager& gm, std::string_view outcome, int32_t percentage) {
    if (auto* analytics = plix::PLIXAnalyticsController::Instance()) {
        analytics->LevelEnded(gm.CurrentLevelIndex() + 1, outcome, percentage);
    }
}

// Sets the starting pose for StartPaperSequence, which grows the paper from nothing to 0.75 and
// turns it from 270 to 90 degrees. It must run before that sequence, or a second result would
// begin with the paper already in its final pose.
void ResetPaper(Image& paper) {
    paper.transform().SetLocalScale(glm::vec3(0.0f));
    paper.transform().SetEulerAngles({0.0f, 0.0f, 270.0f});
}

} // namespace

// Sets up the overlay, starts its three animations and then stores the result. The animations run
// on after the method returns, so the score and the unlocked level are stored without waiting for
// them.
void GameController::Finished() {
    GameManager& gm = *GameManager::Instance();
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->StopSequences();
    }
    ResetPaper(*paperImage);
    shineImage->transform().SetEulerAngles({0.0f, 0.0f, 0.0f});

    // Bottles 1 and 3 start 350 units above and below the middle and slide in to 200. Bottle 2 is
    // given no position here and only shrinks.
    bottle1Image->transform().SetLocalPosition({0.0f, 350.0f, 0.0f});
    bottle1Image->transform().SetLocalScale(kEntranceScale);
    bottle2Image->transform().SetLocalScale(kEntranceScale);
    bottle3Image->transform().SetLocalPosition({0.0f, -350.0f, 0.0f});
    bottle3Image->transform().SetLocalScale(kEntranceScale);
    volmScoreImage->transform().SetLocalScale(kEntranceScale);

    const int32_t levelIndex = gm.CurrentLevelIndex();
    // The number is captured by value, so the text stays with the finished level even after the
    // current index moves on.
    paperLevelText->SetLocalized(
        [number = levelIndex + 1] { return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(number)}); });
    for (Text* text : {paperLevelText, paperPercentText, paperScoreText}) {
        text->gameObject().SetActive(true);
    }
    shineImage->gameObject().SetActive(true);
    gameOverCanvas->SetActive(true);

    const int32_t percentage = Percentage(gm.Score(), gm.DrinksCount());
    paperPercentText->SetLocalized(
        [percentage] { return lang::Format(lang::Tr("%s%%"), {lang::Number(percentage)}); });
    // The rank also picks the title here and the sound in StartResultSequence, so both lists need
    // an element for each rank that can occur.
    const int rank = RankIndex(percentage);
    paperScoreText->SetTranslated(_scoreStrings[static_cast<size_t>(rank)]);
    // The bottles' background belongs to the ranks that show bottles; a rank of 4 shows the single
    // image without it.
    if (rank <= 3) {
        bottleBGsGo->SetActive(true);
    }

    // The order in this list is the order in which the images appear.
    std::vector<Image*> images;
    switch (rank) {
    case 1: images = {bottle1Image}; break;
    case 2: images = {bottle1Image, bottle2Image}; break;
    case 3: images = {bottle1Image, bottle2Image, bottle3Image}; break;
    default: images = {volmScoreImage}; break;
    }
    StartResultSequence(images, rank);
    StartPaperSequence();
    StartShineSequence();

    ReportLevelEnd(gm, "finished", percentage);
    gm.SetScore(GameManager::LevelKey(levelIndex), percentage);
    // Finishing index 3 passes 4. This unlocked index is what ContinueGameClicked starts from and
    // what UpdateBookPages compares its pages with.
    gm.SetUnlockedLevelIndex(levelIndex + 1);
    // This relies on the current index still being the finished level, which holds until the
    // player leaves the overlay.
    CheckAchievements();
}

// After two seconds each image takes one more: 0.05 of pause, 0.7 of sound lead and 0.25 of
// entrance. One bottle is in place after 3 seconds and three after 5; then come the rank's sound
// and the buttons.
void GameController::StartResultSequence(const std::vector<Image*>& images, int rank) {
    Sequence sequence = Sequence::Create();
    sequence.ChainDelay(2.0);
    for (Image* image : images) {
        sequence.ChainDelay(0.05);
        // The sound starts 0.7 seconds ahead of its image, so that it leads up to the appearance.
        sequence.ChainCallback([this] { PlayOnce(fadeInClip, 1.0f); });
        sequence.ChainDelay(0.7);
        // The pointer is captured by value because the callback runs long after the loop has moved
        // on to the next image.
        sequence.ChainCallback([image] { image->gameObject().SetActive(true); });
        Sequence entrance = Sequence::Create();
        if (image == bottle1Image) {
            entrance.Group(Tweens::LocalPositionY(image->transform(), 200.0f, 0.25).SetEase(Ease::InOutBack));
        } else if (image == bottle3Image) {
            entrance.Group(Tweens::LocalPositionY(image->transform(), -200.0f, 0.25).SetEase(Ease::InOutBack));
        }
        // Being in the same group, the shrinking runs together with the slide, if there is one, in
        // the same quarter of a second.
        entrance.Group(Tweens::LocalScale(image->transform(), kRestScale, 0.25).SetEase(Ease::InOutBack));
        sequence.Chain(std::move(entrance));
    }
    const float volume = rank == 4 ? 0.95f : 0.7f;
    // The buttons are switched on only here, after the last image, so the success buttons do not
    // appear in the middle of the sequence. Rank and volume are captured by value since the method
    // has returned by then.
    sequence.ChainCallback([this, rank, volume] {
        PlayOnce(scoreSoundClips[static_cast<size_t>(rank)], volume);
        successButtons->SetActive(true);
    });
    sequence.Start();
}

// Waits one second and then grows and turns the paper at the same time for 2.5 seconds, so it
// comes to rest 3.5 seconds after the start. Successes and failures share it.
void GameController::StartPaperSequence() {
    Transform& paper = paperImage->transform();
    Sequence grow = Sequence::Create();
    grow.Group(Tweens::LocalScale(paper, 0.75f, 2.5).SetEase(Ease::OutElastic));
    grow.Group(Tweens::LocalRotation(paper, {0.0f, 0.0f, 90.0f}, 2.5).SetEase(Ease::OutElastic));
    Sequence sequence = Sequence::Create();
    sequence.ChainDelay(1.0);
    sequence.Chain(std::move(grow));
    sequence.Start();
}

void GameController::StartShineSequence() {
    // One endless turn at a time: a new result replaces the previous one's.
    _shineSequence.Stop();
    // With reduced motion the shine is shown standing still.
    if (ReducedMotion()) {
        // The previous sequence has already been stopped at this point, so a turn left from an
        // earlier result does not go on under reduced motion.
        return;
    }
    Transform& shine = shineImage->transform();
    Sequence sequence = Sequence::Create();
    // A full turn is made of four quarters of 1.5 seconds, 6 seconds in all: 0 to -90, -90 to
    // -180, -180 to -270 and -270 to -360. The last angle looks the same as 0, so the repeat shows
    // no jump.
    for (int quarter = 0; quarter < 4; ++quarter) {
        const float from = -90.0f * static_cast<float>(quarter);
        sequence.Chain(Tweens::LocalRotation(shine, {0.0f, 0.0f, from - 90.0f}, 1.5)
                           .From(glm::vec3{0.0f, 0.0f, from})
                           .SetEase(Ease::Linear));
    }
    // A cycle count of -1 repeats without end, which is why the started sequence is kept: the next
    // result needs it to stop this one.
    sequence.SetCycles(-1);
    _shineSequence = sequence.Start();
}

// Both the achievements and the submitted score depend on which level was finished, not on the
// percentage reached in it.
void GameController::CheckAchievements() {
    using plix::PLIXAchievement;
    const int32_t levelIndex = GameManager::Instance()->CurrentLevelIndex();
    plix::PLIXGameServicesController* services = plix::PLIXGameServicesController::Instance();
    if (services == nullptr) {
        return;
    }
    // The numbers are level indices counting from 0, so 4 stands for the fifth level and 15 for
    // the sixteenth and last.
    static constexpr std::pair<int32_t, PLIXAchievement> kUnlocks[] = {
        {0, PLIXAchievement::Tipsy},        {4, PLIXAchievement::Hammered},     {9, PLIXAchievement::Wasted},
        {14, PLIXAchievement::CaptainVolm}, {15, PLIXAchievement::BeattheGame},
    };
    for (const auto& [index, achievement] : kUnlocks) {
        if (levelIndex == index) {
            services->SubmitAchievement(achievement);
        }
    }
    // Sent after any finished level, whether or not it unlocked something. The run's link may be
    // empty, and the score is sent all the same.
    services->SubmitScore(static_cast<int64_t>(levelIndex), FinishedRunLink(levelIndex));
}

// Returns the text of the recorded run without its link prefix, or an empty string when there is
// no run that fits this result.
std::string GameController::FinishedRunLink(int32_t levelIndex) {
    // A run being watched is not the player's: its score goes without it.
    const ReplayRecorder* recorder = ReplayRecorder::Current();
    if (recorder == nullptr || ReplayPlayer::Current() != nullptr || recorder->lastRun().empty()) {
        return {};
    }
    ReplayDecodeError error;
    const std::optional<Replay> run = DecodeReplay(recorder->lastRun(), error);
    // The recorder's last run need not be the one just finished, so it is decoded and used only if
    // its level matches and it ended as finished.
    if (!run || run->levelIndex != levelIndex || run->outcome != ReplayOutcome::Finished) {
        return {};
    }
    // ReplayLinkFragment's result has to start with exactly this prefix: its 8 characters are cut
    // off by length, without comparing them.
    constexpr std::string_view kFragment = "#replay=";
    return ReplayLinkFragment(recorder->lastRun()).substr(kFragment.size());
}

void GameController::Failed() {
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->StopSequences();
    }
    ShowFailure(kFailedRank);
}

// Only the first half of this ending: the arm's animation is started here, and the overlay comes
// up separately through Busted2.
void GameController::Busted() {
    if (actionButtonTweenController != nullptr) {
        actionButtonTweenController->StopSequences();
    }
    WifeArmAnim();
}

void GameController::Busted2() { ShowFailure(kBustedRank); }

// Shared by both ways of losing, told apart by the title index, which must be valid in
// _scoreStrings. Unlike Finished it stores no score and unlocks no level.
void GameController::ShowFailure(int titleIndex) {
    GameManager& gm = *GameManager::Instance();
    ResetPaper(*paperImage);
    const int32_t percentage = Percentage(gm.Score(), gm.DrinksCount());
    paperPercentText->SetLocalized(
        [percentage] { return lang::Format(lang::Tr("%s%%"), {lang::Number(percentage)}); });
    paperScoreText->SetTranslated(_scoreStrings[static_cast<size_t>(titleIndex)]);
    // Any title other than the busted one is reported as failed, so a further kind of failure
    // would need its own case here.
    ReportLevelEnd(gm, titleIndex == kBustedRank ? "busted" : "failed", percentage);
    volmFailedImages->transform().SetLocalScale(kEntranceScale);
    paperLevelText->SetLocalized([number = gm.CurrentLevelIndex() + 1] {
        return lang::Format(lang::Tr("LEVEL %s"), {lang::Number(number)});
    });
    for (Text* text : {paperLevelText, paperPercentText, paperScoreText}) {
        text->gameObject().SetActive(true);
    }
    gameOverCanvas->SetActive(true);

    Sequence sequence = Sequence::Create();
    // The timing matches a result with a single image: 2 seconds, 0.05, 0.7 and 0.25, so the sound
    // and the buttons come after 3 seconds.
    sequence.ChainDelay(2.0);
    sequence.ChainDelay(0.05);
    sequence.ChainCallback([this] { PlayOnce(fadeInClip, 1.0f); });
    sequence.ChainDelay(0.7);
    sequence.ChainCallback([this] { volmFailedImages->SetActive(true); });
    Sequence entrance = Sequence::Create();
    entrance.Group(Tweens::LocalScale(volmFailedImages->transform(), kRestScale, 0.25).SetEase(Ease::InOutBack));
    sequence.Chain(std::move(entrance));
    sequence.ChainCallback([this] {
        // Both kinds of failure play clip 0; the ranks of a finished level use their own index in
        // the same list.
        PlayOnce(scoreSoundClips[0], kFailureSoundVolume);
        failedButtons->SetActive(true);
    });
    sequence.Start();
    StartPaperSequence();
}

} // namespace bl::game
