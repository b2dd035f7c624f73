// The characters at the bar played headless: the captain's and the wife's quick moves and their sounds,
// the block's wobble, the wife's arm on a busted level, and the bartender's endless loops.
#include "ScenarioSupport.h"
#include "ScreensDriver.h"
#include "engine/render/CameraShaker.h"
#include "engine/scene/Transform.h"
#include "game/GameController.h"
#include "game/GameManager.h"
#include "game/ShakeIt.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace bl::scenario {
namespace {

using game::GameManager;
using State = GameManager::GameState;
// The driver's frame length, 1/60 s. Tests subtract it from a run time when a separate `Frame()`
// call covers part of that span.
constexpr double kFrame = ScreensDriver::kFrame;

// Dereferences the instance unchecked, so call it only while a driver's game exists.
GameManager& GM() {
    return *GameManager::Instance();
}

// The component is looked up on each call. A test may hold the returned reference only as long as
// the driver it came from.
const game::GameController& Controller(const ScreensDriver& d) {
    return *d.Object("gameController").GetComponent<game::GameController>();
}

// The turn about z in degrees, in (-180, 180].
float Roll(const Transform& t) {
    // Angles above 180 wrap to negative ones, so the arm's resting turn, read as 270, becomes -90
    // and can be compared with the signed values in the tables below.
    const float z = t.localEulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
}

// What the quick moves displace, in local coordinates. Poses are built by position in the braces,
// so the field order matters: the arm's turn, then its y, then its x.
struct Pose {
    glm::vec3 head;
    float armRoll;
    float armY;
    float armX;
    glm::vec3 wifeHead;
};

constexpr glm::vec3 kHeadRest{1.8f, -0.2f, 0.0f};
constexpr glm::vec3 kWifeHeadRest{2.15f, -0.035f, 0.0f};
constexpr Pose kRest{kHeadRest, -90.0f, -1.2f, 0.25f, kWifeHeadRest};

// The arm's y goes before its x here because the aggregate is filled in the order of `Pose`'s
// fields.
Pose PoseOf(const ScreensDriver& d) {
    const game::GameController& gc = Controller(d);
    const glm::vec3 arm = gc.captainsArm->localPosition();
    return {gc.captainsHead->localPosition(), Roll(*gc.captainsArm), arm.y, arm.x,
            gc.wifesHead->localPosition()};
}

::testing::AssertionResult PoseNear(const Pose& a, const Pose& e) {
    constexpr float kUnits = 1e-4f;
    constexpr float kDegrees = 1e-2f;
    // Mismatches are gathered rather than returned at the first one, so a failure names every
    // component that is off.
    std::string wrong;
    auto near = [&](const char* what, float actual, float expected, float tolerance) {
        if (std::fabs(actual - expected) > tolerance) {
            wrong += std::string(" ") + what + " " + std::to_string(actual) + " (expected " +
                     std::to_string(expected) + ")";
        }
    };
    for (int i = 0; i < 3; ++i) {
        near("head", a.head[i], e.head[i], kUnits);
        near("wife's head", a.wifeHead[i], e.wifeHead[i], kUnits);
    }
    near("arm roll", a.armRoll, e.armRoll, kDegrees);
    near("arm y", a.armY, e.armY, kUnits);
    near("arm x", a.armX, e.armX, kUnits);
    if (wrong.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pose:" << wrong;
}

// Frames of 10 ms, so that the quick moves' 0.13 s steps end on a frame.
void RunFineFrames(ScreensDriver& d, int frames) {
    // At 60 frames a second 0.13 s would be 7.8 frames, and the peak would fall between two of
    // them; here it is exactly 13.
    for (int i = 0; i < frames; ++i) {
        d.game().engine().Frame(0.01);
    }
}

struct Sound {
    std::string clip;
    float volume;
    double after;
};

// The sounds played since record `since`, with their times after `origin`.
std::vector<Sound> SoundsSince(const ScreensDriver& d, size_t since, double origin) {
    // `since` is an index into the records, taken as their count before the action under test, so
    // earlier sounds are left out. An origin of 0 leaves the times as recorded.
    std::vector<Sound> out;
    for (size_t i = since; i < d.records.size(); ++i) {
        const Record& r = d.records[i];
        if (r.type == "sound") {
            out.push_back(
                {r.fields["clip"].get<std::string>(), r.fields["volume"].get<float>(), r.t - origin});
        }
    }
    return out;
}

// One of several clips is drawn at random and its name carries an index, so only the part up to
// the bracket is compared.
bool IsPleasure(const std::string& clip) {
    return clip.rfind("pleasureSoundClips[", 0) == 0;
}

// The time of the first record of `type` whose `field` is `value`, or -1.
double FirstTime(const ScreensDriver& d, const std::string& type, const std::string& field,
                 const std::string& value) {
    // Scans from the start of the session, not from a mark. A record without the field counts as
    // holding an empty string, and callers test the result against 0 to catch the -1.
    for (const Record& r : d.records) {
        if (r.type == type && r.fields.value(field, "") == value) {
            return r.t;
        }
    }
    return -1.0;
}

// Runs an action in the input phase of the next frame, where the platform delivers presses, so that what
// it starts is stamped with that frame's time as in a real run.
class InputPhase {
public:
    explicit InputPhase(ScreensDriver& d) : _slot(std::make_shared<std::function<void()>>()) {
        // The system captures its own share of the slot, not `this`, so it stays valid in the
        // engine after this object, declared after the driver, has been destroyed.
        d.game().engine().AddSystem(FramePhase::Input, [slot = _slot] {
            if (*slot) {
                // The slot is emptied before the action runs, so the action runs once, and one
                // that calls `Next` itself queues for the following frame instead of being wiped.
                const std::function<void()> act = std::move(*slot);
                *slot = nullptr;
                act();
            }
        });
    }
    // There is a single slot: a second call before the next frame replaces the first action.
    void Next(std::function<void()> act) { *_slot = std::move(act); }

private:
    std::shared_ptr<std::function<void()>> _slot;
};

CameraShaker& MainShaker(const ScreensDriver& d) {
    return *d.Object("mainCamera").GetComponent<CameraShaker>();
}

// Each move is raised in the input phase of one 10 ms frame and then sampled 13 frames later at
// its peak and 26 frames later at rest. The sound is checked on the raising frame itself.
TEST(CharacterAnimation, EachQuickMoveReachesItsPoseInThirteenHundredthsAndIsBackAtRestAtTwiceThat) {
    struct Move {
        const char* name;
        Event<>* event;
        const char* eventName;
        Pose peak;
        const char* clip;
        float volumeMin, volumeMax;
        // Shakes of the main camera still running at the end of the move.
        int shakes;
    };
    // Each peak lists the full pose, with the parts that the move must leave alone at their
    // resting values, so a move that disturbs another character fails too. Only the miss shakes
    // the camera.
    const Move moves[] = {
        {"drink",
         &GameManager::onDrink,
         "onDrink",
         {{1.5f, -0.4f, 0.0f}, -50.0f, -1.1f, 0.25f, kWifeHeadRest},
         "plopClip",
         0.8f,
         0.9f,
         0},
        {"smash",
         &GameManager::onSmash,
         "onSmash",
         {{1.925f, -0.075f, 0.0f}, -90.0f, -1.4f, 0.25f, kWifeHeadRest},
         "smashClip",
         0.85f,
         0.95f,
         0},
        {"miss",
         &GameManager::onMiss,
         "onMiss",
         {kHeadRest, -100.0f, -1.3f, 0.15f, kWifeHeadRest},
         "missedClip",
         0.4f,
         0.5f,
         1},
        {"the wife drinks",
         &GameManager::onWifeDrinks,
         "onWifeDrinks",
         {kHeadRest, -90.0f, -1.2f, 0.25f, {1.95f, -0.085f, 0.0f}},
         "wifeHicup",
         0.55f,
         0.65f,
         0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        // A new session for each move, so no shake or sound left by the previous one is counted.
        ScreensDriver d;
        InputPhase input(d);
        d.RunSeconds(1.0);
        ASSERT_TRUE(PoseNear(PoseOf(d), kRest));
        ASSERT_EQ(MainShaker(d).activeShakes(), 0);
        const size_t since = d.records.size();
        // The action refers to the loop's `m`; this is sound because the frame run on the next
        // line consumes it within the same iteration.
        input.Next([&] { GameManager::Raise(*m.event, m.eventName); });
        RunFineFrames(d, 1);
        const double raised = d.Now();
        const std::vector<Sound> sounds = SoundsSince(d, since, raised);
        // Exactly one sound at this point: a drink's gulp comes only 0.2 s later and is not yet
        // recorded.
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].clip, m.clip);
        EXPECT_NEAR(sounds[0].after, 0.0, 1e-9);
        EXPECT_GE(sounds[0].volume, m.volumeMin);
        EXPECT_LE(sounds[0].volume, m.volumeMax);
        RunFineFrames(d, 13);
        EXPECT_TRUE(PoseNear(PoseOf(d), m.peak));
        RunFineFrames(d, 13);
        EXPECT_TRUE(PoseNear(PoseOf(d), kRest));
        // The miss's shake outlasts its movement: at 0.26 s the pose is back at rest while the
        // camera still shakes.
        EXPECT_EQ(MainShaker(d).activeShakes(), m.shakes);
    }
}

TEST(CharacterAnimation, ADrinksSoundsComeAtItsMomentAndTwoAndFourTenthsLaterOnScaledTime) {
    // Level 2's first bottle is drunk at about 10.8 s; the next comes 1.6 s later.
    app::SimOptions o = LevelOptions(2);
    o.bot.perfect = true;
    // The end at 11.5 s leaves room for the drink's last sound, at about 11.2 s, and comes before
    // the next bottle at about 12.4 s, so exactly three sounds follow the drink.
    o.until.kind = app::UntilKind::Seconds;
    o.until.seconds = 11.5;
    const double drank = RunSim(o).FirstTime("event", "name", "onDrink");
    ASSERT_GT(drank, 0.0);
    struct Case {
        const char* name;
        // Paused for this long a tenth of a second after the drink; 0: not paused.
        double pauseSeconds;
    };
    for (const Case c : {Case{"in play", 0.0}, Case{"paused in between", 1.0}}) {
        SCOPED_TRACE(c.name);
        app::SimOptions run = o;
        // The end moves by the length of the pause, so the run covers the same stretch of game
        // time.
        run.until.seconds += c.pauseSeconds;
        if (c.pauseSeconds > 0.0) {
            // The pause begins between the plop and the gulp. The same action sent again ends it,
            // so with a one-second pause the gulp is due 1.2 s after the drink and the pleasure
            // sound 1.4 s after it.
            run.input.push_back({drank + 0.1, "PauseGame", {}, 1});
            run.input.push_back({drank + 0.1 + c.pauseSeconds, "PauseGame", {}, 2});
        }
        const SimRun result = RunSim(run);
        // Compared exactly: the simulation repeats itself up to the first differing input, which
        // lets the time found in the first run place the presses in this one.
        ASSERT_EQ(result.FirstTime("event", "name", "onDrink"), drank);
        std::vector<nlohmann::json> sounds;
        for (const nlohmann::json& r : result.Of("sound")) {
            // Sounds stamped with the drink's own time are kept, since the plop plays at that very
            // moment.
            if (r["t"].get<double>() >= drank) {
                sounds.push_back(r);
            }
        }
        ASSERT_EQ(sounds.size(), 3u);
        EXPECT_EQ(sounds[0]["clip"], "plopClip");
        EXPECT_EQ(sounds[1]["clip"], "gulpClip");
        EXPECT_TRUE(IsPleasure(sounds[2]["clip"].get<std::string>())) << sounds[2]["clip"];
        const double held = c.pauseSeconds;
        EXPECT_NEAR(sounds[0]["t"].get<double>() - drank, 0.0, 1e-6);
        EXPECT_NEAR(sounds[1]["t"].get<double>() - drank, 0.2 + held, 1e-6);
        EXPECT_NEAR(sounds[2]["t"].get<double>() - drank, 0.4 + held, 1e-6);
    }
}

TEST(CharacterAnimation, TwoDrinksATenthApartBothPlayAndAreAtRestByThirtySixHundredths) {
    ScreensDriver d;
    InputPhase input(d);
    d.RunSeconds(1.0);
    const size_t since = d.records.size();
    const auto drink = [] { GameManager::Raise(GameManager::onDrink, "onDrink"); };
    input.Next(drink);
    d.Frame();
    const double first = d.Now();
    // One frame short of a tenth, because the `Frame` that delivers the second drink supplies the
    // rest; the two are then exactly 0.1 s apart.
    d.RunSeconds(0.1 - kFrame);
    input.Next(drink);
    d.Frame();
    // At 0.27 s the second is still on its way back; by 0.36 s both have ended at rest.
    d.RunSeconds(0.3 - 0.1 - kFrame * 2);
    ASSERT_NEAR(d.Now() - first, 0.2667, 1e-3);
    EXPECT_FALSE(PoseNear(PoseOf(d), kRest));
    // Now at about 0.367 s, just past the end of the second move, 0.1 + 0.26 s.
    d.RunSeconds(0.1);
    ASSERT_GE(d.Now() - first, 0.36);
    EXPECT_TRUE(PoseNear(PoseOf(d), kRest));
    // Runs on to about 0.67 s, so that the second drink's pleasure sound, due at 0.5 s, is
    // recorded.
    d.RunSeconds(0.3);

    const std::vector<Sound> sounds = SoundsSince(d, since, first);
    ASSERT_EQ(sounds.size(), 6u);
    // The two drinks' sounds interleave in order of time: the second plop comes before the first
    // gulp.
    const std::pair<const char*, double> expected[] = {{"plopClip", 0.0}, {"plopClip", 0.1},
                                                       {"gulpClip", 0.2}, {"gulpClip", 0.3},
                                                       {"pleasure", 0.4}, {"pleasure", 0.5}};
    for (size_t i = 0; i < sounds.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::string(expected[i].first) == "pleasure") {
            EXPECT_TRUE(IsPleasure(sounds[i].clip)) << sounds[i].clip;
        } else {
            EXPECT_EQ(sounds[i].clip, expected[i].first);
        }
        EXPECT_NEAR(sounds[i].after, expected[i].second, 1e-6);
    }
}

TEST(CharacterAnimation, EverySoundsVolumeIsDrawnAcrossItsWholeRangeAndEveryPleasureClipIsHeard) {
    ScreensDriver d;
    d.RunSeconds(1.0);
    const size_t since = d.records.size();
    // Enough draws to make a miss negligible: with uniform volumes, the chance that none of 200
    // falls in the lowest tenth of a range is 0.9 to the 200th, below one in a billion.
    constexpr int kTimes = 200;
    for (int i = 0; i < kTimes; ++i) {
        GameManager::Raise(GameManager::onDrink, "onDrink");
        GameManager::Raise(GameManager::onSmash, "onSmash");
        GameManager::Raise(GameManager::onMiss, "onMiss");
        GameManager::Raise(GameManager::onWifeDrinks, "onWifeDrinks");
        d.Frame();
    }
    // Lets the last drink's delayed gulp and pleasure sound play, without which their counts would
    // fall short of 200.
    d.RunSeconds(0.5);

    std::map<std::string, std::vector<float>> volumes;
    std::set<std::string> pleasureClips;
    for (const Sound& s : SoundsSince(d, since, 0.0)) {
        if (IsPleasure(s.clip)) {
            pleasureClips.insert(s.clip);
            volumes["pleasureSoundClips"].push_back(s.volume);
        } else {
            volumes[s.clip].push_back(s.volume);
        }
    }
    struct Range {
        const char* clip;
        float min, max;
    };
    const Range ranges[] = {{"plopClip", 0.8f, 0.9f},           {"gulpClip", 0.6f, 0.8f},
                            {"pleasureSoundClips", 0.3f, 0.4f}, {"smashClip", 0.85f, 0.95f},
                            {"missedClip", 0.4f, 0.5f},         {"wifeHicup", 0.55f, 0.65f}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.clip);
        const std::vector<float>& v = volumes[r.clip];
        // One sound of each kind per raise, so none is dropped when moves overlap. It also catches
        // a clip that never played, for which the lookup above creates an empty list.
        ASSERT_EQ(v.size(), static_cast<size_t>(kTimes));
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        EXPECT_GE(*low, r.min);
        EXPECT_LE(*high, r.max);
        // For the plop, 0.8 to 0.9, the quietest must be below 0.81 and the loudest above 0.89.
        const float tenth = (r.max - r.min) * 0.1f;
        EXPECT_LT(*low, r.min + tenth);
        EXPECT_GT(*high, r.max - tenth);
    }
    // No clip outside the table was heard.
    EXPECT_EQ(volumes.size(), std::size(ranges));
    EXPECT_EQ(pleasureClips.size(), Controller(d).pleasureSoundClips.size());
}

TEST(CharacterAnimation, ABlockWobblesTheHeadForThreeSecondsUndisturbedAndShakesWithTheLongerShake) {
    // The index counts from zero, so 1 makes the menu's continue open level 2.
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); }});
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([] { return GM().gameState == State::GAME; }));
    // Level 2's first bottle reaches the captain 2.3 s into play: these presses find nothing.
    d.Key(KeyCode::RightArrow);
    d.RunSeconds(0.5);
    d.Key(KeyCode::LeftArrow);
    ASSERT_TRUE(GM().Blocked());
    // The birds' sound marks the start of the block; every time below is measured from it.
    const double blocked = FirstTime(d, "sound", "clip", "birdsClip");
    ASSERT_GT(blocked, 0.0);
    const float birds = d.Last("sound").fields["volume"].get<float>();
    EXPECT_GE(birds, 0.2f);
    EXPECT_LE(birds, 0.25f);

    // The head's turn in degrees at the end of each quarter second: the first entry belongs to
    // 0.25 s, the twelfth to 3.0 s.
    const float wobble[] = {-7.5f, 0.0f, 5.5f, 0.0f, -5.5f, 0.0f, 7.5f, 0.0f, -4.5f, 0.0f, 6.5f, 0.0f};
    const game::GameController& gc = Controller(d);
    const float missShake = gc.shakeIt->shakeData.durationSeconds;
    const float blockShake = gc.shakeIt->shakeDataTwo.durationSeconds;
    // A precondition of the shake check below: if both shakes ended together, a count of one could
    // not show which was still running.
    ASSERT_LT(missShake + 0.1f, blockShake);
    bool pressedWhileBlocked = false;
    bool checkedShake = false;
    int stepsSeen = 0;
    float lastWobble = 0.0f;
    while (d.Now() - blocked < 4.0) {
        const double e = d.Now() - blocked;
        if (!pressedWhileBlocked && e >= 1.0) {
            // A press while blocked raises nothing, so no other move starts.
            d.Key(KeyCode::RightArrow);
            pressedWhileBlocked = true;
        } else {
            d.Frame();
        }
        const double after = d.Now() - blocked;
        const float roll = Roll(*gc.captainsHead);
        // A quarter second is 15 frames, so each step ends on a frame. At 0.5 s the step is 2,
        // which reads the second entry, 0.
        const double step = after / 0.25;
        if (std::fabs(step - std::round(step)) < 1e-6 && std::round(step) >= 1.0 &&
            std::round(step) <= 12.0) {
            SCOPED_TRACE(after);
            EXPECT_NEAR(roll, wobble[static_cast<int>(std::round(step)) - 1], 1e-2f);
            ++stepsSeen;
        }
        // Between the last two steps, 6.5 degrees at 2.75 s and 0 at 3.0 s, the head must still be
        // turned; this shows that the wobble runs its full length.
        if (after > 2.8 && after < 2.95) {
            lastWobble = std::max(lastWobble, std::fabs(roll));
        }
        if (after >= 3.0 - 1e-6) {
            EXPECT_NEAR(roll, 0.0f, 1e-3f) << after;
        }
        if (!checkedShake && after >= missShake + 0.1) {
            // The misses' shorter shakes are over; the block's runs on.
            EXPECT_EQ(MainShaker(d).activeShakes(), 1);
            checkedShake = true;
        }
    }
    // Guards the checks in the loop: if frames stopped landing on the steps, they would be skipped
    // silently.
    EXPECT_EQ(stepsSeen, 12);
    EXPECT_GT(lastWobble, 1.0f);
    EXPECT_EQ(MainShaker(d).activeShakes(), 0);
    EXPECT_FALSE(GM().Blocked());
    for (const Record& r : d.records) {
        // The margin leaves out records stamped with the block's own time, among them those of the
        // press that caused it.
        if (r.t > blocked + 1e-9) {
            EXPECT_FALSE(r.type == "event" && r.fields["name"] == "onMiss") << r.t;
            EXPECT_FALSE(r.type == "sound" && r.fields["clip"] == "missedClip") << r.t;
        }
    }
}

// The bot plays until the level is busted; then the sequence is followed in scaled seconds: the
// arm appears at 1.0, swings back by 1.7, hits at 2.0, the head is knocked by 2.2 and the result
// shows at 2.5.
TEST(CharacterAnimation, BustedShowsTheArmHitsAndShowsTheResultOnScaledTime) {
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); }});
        d.PlayPerfectly({true, 0, 3, {}});
        d.Call("ContinueGameClicked");
        ASSERT_TRUE(d.RunUntil([&] { return FirstTime(d, "event", "name", "onBusted") > 0.0; }));
        d.StopBot();
        const double busted = FirstTime(d, "event", "name", "onBusted");
        // The run stopped on the very frame of the event, so the new time scale applies from the
        // start of the sequence.
        ASSERT_NEAR(d.Now(), busted, 1e-9);
        // Nothing in the game runs at half speed; this shows that the arm's sequence follows scaled time.
        Time::SetTimeScale(scale);
        const size_t since = d.records.size();
        const game::GameController& gc = Controller(d);
        GameObject& arm = gc.wifesArm->gameObject();
        ASSERT_FALSE(arm.activeSelf());

        // Elapsed time is multiplied by the scale, so at half speed the loop lasts 5.2 s of
        // session time.
        while ((d.Now() - busted) * scale < 2.6) {
            d.Frame();
            const double s = (d.Now() - busted) * scale;
            auto at = [&](double moment) { return std::fabs(s - moment) < 1e-6; };
            SCOPED_TRACE(s);
            EXPECT_EQ(arm.activeSelf(), s >= 1.0 - 1e-6);
            EXPECT_EQ(d.ActiveSelf("gameOverCanvas"), s >= 2.5 - 1e-6);
            if (at(1.7)) {
                EXPECT_NEAR(Roll(*gc.wifesArm), 20.0f, 1e-2f);
            }
            if (at(2.0)) {
                EXPECT_NEAR(Roll(*gc.wifesArm), -25.0f, 1e-2f);
            }
            if (at(2.2)) {
                EXPECT_TRUE(
                    PoseNear(PoseOf(d), Pose{{1.5f, -0.4f, 0.0f}, -90.0f, -1.2f, 0.25f, kWifeHeadRest}));
            }
        }
        // The time scale is global, so it goes back to 1 before the next level is started and
        // before the next pass of the loop.
        Time::SetTimeScale(1.0f);
        const std::vector<Sound> sounds = SoundsSince(d, since, busted);
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds[0].clip, "wifeHit");
        EXPECT_FLOAT_EQ(sounds[0].volume, 0.75f);
        // Records carry unscaled time: at half speed the hit comes 4 s after the event, which the
        // factor turns back into 2.
        EXPECT_NEAR(sounds[0].after * scale, 2.0, 1e-6);
        EXPECT_NEAR(glm::distance(gc.captainsHead->localPosition(), kHeadRest), 0.0f, 1e-4f);
        EXPECT_NEAR(Roll(*gc.wifesArm), -25.0f, 1e-2f);

        // The arm stays out, turned, until the clean-up of the next level.
        ASSERT_TRUE(d.RunUntil([&] { return d.Active("failedButtons"); }));
        EXPECT_TRUE(arm.activeSelf());
        EXPECT_NEAR(Roll(*gc.wifesArm), -25.0f, 1e-2f);
        const PlayerPress restart = PressButtonAsPlayer("failedRestartButton");
        ASSERT_TRUE(restart.acted) << restart.message;
        // By half a second and a frame after the press, the clean-up has hidden the arm and undone
        // the turns.
        d.RunSeconds(0.5 + kFrame);
        EXPECT_FALSE(arm.activeSelf());
        EXPECT_NEAR(Roll(*gc.wifesArm), 0.0f, 1e-3f);
        EXPECT_NEAR(Roll(*gc.captainsHead), 0.0f, 1e-3f);
    }
}

TEST(CharacterAnimation, TheBartendersLoopsCycleInTwoPointFourAndTwoSecondsAndMeetEveryTwelve) {
    ScreensDriver d;
    d.RunSeconds(1.0);
    const game::GameController& gc = Controller(d);
    std::vector<float> hand, armOne, armTwo;
    // Twelve seconds and a half, a sample per frame.
    for (int i = 0; i <= 750; ++i) {
        hand.push_back(gc.bartendersHand->localPosition().x);
        armOne.push_back(Roll(*gc.bartendersArmOne));
        armTwo.push_back(Roll(*gc.bartendersArmTwo));
        d.Frame();
    }
    // Cycles counted in frames. 720 is the least common multiple of 144 and 120: five turns of the
    // hand and six of the arms.
    constexpr size_t kHandCycle = 144; // 2.4 s
    constexpr size_t kArmCycle = 120;  // 2 s
    constexpr size_t kTogether = 720;  // 12 s
    // Compares each sample with the one `lag` frames later; near zero means that the motion
    // repeats with that period. The lag must be shorter than the recording, or nothing is compared
    // and the result is 0. With 751 samples the longest lag still leaves 31 pairs.
    auto largestDifference = [](const std::vector<float>& v, size_t lag) {
        float largest = 0.0f;
        for (size_t i = 0; i + lag < v.size(); ++i) {
            largest = std::max(largest, std::fabs(v[i + lag] - v[i]));
        }
        return largest;
    };
    EXPECT_LT(largestDifference(hand, kHandCycle), 1e-4f);
    EXPECT_LT(largestDifference(armOne, kArmCycle), 1e-2f);
    EXPECT_LT(largestDifference(hand, kTogether), 1e-4f);
    EXPECT_LT(largestDifference(armOne, kTogether), 1e-2f);
    // Half a cycle apart the hand is at the other end; six seconds on, the arms are in phase but the hand is
    // not.
    EXPECT_GT(largestDifference(hand, kHandCycle / 2), 1.4f);
    // 360 frames are two and a half cycles of the hand but three whole ones of the arms.
    EXPECT_GT(largestDifference(hand, kTogether / 2), 0.5f);
    EXPECT_LT(largestDifference(armOne, kTogether / 2), 1e-2f);
    for (size_t i = 0; i < armOne.size(); ++i) {
        ASSERT_NEAR(armOne[i], armTwo[i], 1e-3f) << i;
    }
    const auto [handMin, handMax] = std::minmax_element(hand.begin(), hand.end());
    EXPECT_NEAR(*handMin, -1.3f, 1e-4f);
    EXPECT_NEAR(*handMax, 0.2f, 1e-4f);
    const auto [armMin, armMax] = std::minmax_element(armOne.begin(), armOne.end());
    EXPECT_NEAR(*armMin, 0.0f, 1e-2f);
    EXPECT_NEAR(*armMax, 20.0f, 1e-2f);
    // Linear half-second steps of 10 degrees: a third of a degree every frame, turning at 0 and 20.
    for (size_t i = 1; i < armOne.size(); ++i) {
        // The size of each step is compared without its sign, since the arms go up for a second
        // and down for a second.
        ASSERT_NEAR(std::fabs(armOne[i] - armOne[i - 1]), 10.0f / 30.0f, 1e-2f) << i;
    }
}

TEST(CharacterAnimation, PauseFreezesTheBartenderAndContinuingMovesHimAtOnce) {
    ScreensDriver d({.seed = [](PlayerPrefs& prefs) { prefs.SetInt("UnlockedLevelIndex", 1); }});
    d.Call("ContinueGameClicked");
    ASSERT_TRUE(d.RunUntil([] { return GM().gameState == State::GAME; }));
    const game::GameController& gc = Controller(d);
    auto pose = [&] {
        return std::array<float, 3>{gc.bartendersHand->localPosition().x, Roll(*gc.bartendersArmOne),
                                    Roll(*gc.bartendersArmTwo)};
    };
    d.Call("PauseGame");
    // One frame is run before sampling, so that the pose compared is one already taken under the
    // pause.
    d.Frame();
    const std::array<float, 3> paused = pose();
    // Not a multiple of the 2.4 s or the 2 s cycle, so a loop that kept running would be caught in
    // a different pose. The comparison is exact, which rules out even slow drift.
    d.RunSeconds(2.5);
    EXPECT_EQ(pose(), paused);
    d.Call("ContinueGame");
    d.Frame();
    const std::array<float, 3> moved = pose();
    EXPECT_NE(moved[0], paused[0]);
    // The arm advances by one ordinary frame's turn: it neither jumps ahead by the paused time nor
    // waits.
    EXPECT_NEAR(std::fabs(moved[1] - paused[1]), 10.0f / 30.0f, 1e-2f);
}

} // namespace
} // namespace bl::scenario
