#pragma once
// Owns the two on-screen action buttons: sizes them to the screen, tints them semi-transparent, shows
// and hides them, blocks and unblocks their presses, and plays each level's choreography, an endless
// loop in which both buttons slide along the screen's edges.
//
// Every choreography places a button in one anchor corner (minimum anchor, maximum anchor and pivot all
// on that corner) and moves its anchored position between placements measured from that corner:
// near (the border b from the corner's own edge), far (b from the opposite edge), half (centred on the
// line ⌊W/2⌋ or ⌊H/2⌋ pixels in) and third (centred ⌊W/3⌋ pixels in), with W × H the screen and
// S = defaultWidthHeight × scale the button's side. W × H is the screen less the safe area of the buttons'
// canvas (the whole screen without one). Placements and durations are computed when a level's choreography
// starts, and again whenever that area changes size while it plays (a window resized, a phone's browser
// gone full screen, a tablet turned): both loops are then rebuilt for the new area and go on from the same
// point of the same step, the buttons sized anew and still blocked if they were. The loops run on scaled
// time, so a paused game freezes them.
//
// The level driver calls StartSequencesForLevel when a countdown ends, BlockButtons and UnblockButtons
// around a block, and StopSequences (which also hides the buttons) whenever a level ends or is left.
// Main thread only.

#include "engine/scene/Component.h"
#include "engine/tween/TweenHandle.h"

#include <array>
#include <cstddef>
#include <glm/glm.hpp>

namespace bl {

class Button;
class RectTransform;

class ActionButtonTweenController : public Component {
public:
    /// The wine and water buttons' elements, set by the scene; each carries an Image and a Button.
    RectTransform* wineActionButton = nullptr;
    RectTransform* waterActionButton = nullptr;
    /// Side of a button before scaling, in canvas pixels.
    float defaultWidthHeight = 300.0f;

    /// Looked up on the two elements at wake-up.
    Button* wineActionButtonButton = nullptr;
    Button* waterActionButtonButton = nullptr;

    /// Extra press area around each action button on a 1080-pixel-high screen, scaled with the screen
    /// like the buttons: a finger that lands just behind a moving button still presses it.
    static constexpr float kPressMarginAt1080 = 48.0f;

    void Awake() override;
    /// Lays a playing choreography out again when the play area has changed size.
    void Update() override;

    /// Sizes the buttons to the screen, unblocks, tints and shows them.
    void EnableButtons();
    /// Hides both buttons.
    void DisableButtons();
    /// Makes both buttons ignore presses; they keep moving.
    void BlockButtons();
    void UnblockButtons();
    /// Stops both choreographies where the buttons stand, then hides the buttons.
    void StopSequences();
    /// Plays the choreography of `level`, 1 to 16; any other value does nothing.
    void StartSequencesForLevel(int level);

    void Level1Tweens();
    void Level2Tweens();
    void Level3Tweens();
    void Level4Tweens();
    void Level5Tweens();
    void Level6Tweens();
    void Level7Tweens();
    void Level8Tweens();
    void Level9Tweens();
    void Level10Tweens();
    void Level11Tweens();
    void Level12Tweens();
    void Level13Tweens();
    void Level14Tweens();
    void Level15Tweens();
    void Level16Tweens();

    /// Seconds for a horizontal move of `originalDuration` written for a 16:9 screen: longer on wider
    /// screens.
    float AdjustDurationBasedOnAspectRatioX(float originalDuration) const;
    /// Seconds for a vertical move: shorter on wider screens.
    float AdjustDurationBasedOnAspectRatioY(float originalDuration) const;

    /// Seconds of one loop of the level's choreography on the current screen; 0 outside 1 to 16.
    double LoopSecondsForLevel(int level) const;

    /// The area the buttons move in, in whole pixels: the screen less its canvas's safe area.
    glm::ivec2 PlayArea() const;

    /// Current scale of both buttons and their margin from the screen edges, in pixels.
    float scale() const { return _scale; }
    float border() const { return _border; }
    TweenHandle wineSequence() const { return _wineActionButtonSequence; }
    TweenHandle waterSequence() const { return _waterActionButtonSequence; }

private:
    // Builds and starts the level's two loops.
    void Play(int level);
    // Builds the two loops of `level` for the play area and starts them `played` seconds in.
    void StartLoops(int level, double played);
    // The play area changed size under a playing choreography.
    void Relayout();
    // Steps 1 to 3 of enabling: the buttons' scale, the border and the press margin, for the play area.
    void SizeButtons();
    // Both elements are set; logs when they are not (a scene without its buttons).
    bool HasButtons() const;

    TweenHandle _wineActionButtonSequence;
    TweenHandle _waterActionButtonSequence;
    float _referenceAspectRatio = 1.7777778f;
    float _scale = 1.0f;
    float _border = 64.0f;
    // The level whose choreography plays (0: none), the area it was built for and its step durations.
    int _level = 0;
    glm::ivec2 _builtFor{0};
    std::array<double, 8> _stepSeconds{};
    size_t _stepCount = 0;
};

} // namespace bl
