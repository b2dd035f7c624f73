#include "game/ActionButtonTweenController.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace bl {
namespace {

enum class Corner : uint8_t { BottomLeft, BottomRight, TopLeft, TopRight };
enum class Place : uint8_t { Near, Far, Half, Third };
enum class Axis : uint8_t { Both, X, Y };
// Fixed seconds, or seconds for a 16:9 screen adjusted to the screen's aspect ratio along x or y.
enum class Timing : uint8_t { Fixed, AlongX, AlongY };

struct Spot {
    Corner corner;
    Place x;
    Place y;
};

struct Step {
    Axis axis;
    Place x;
    Place y;
    float seconds;
    Timing timing = Timing::Fixed;
    // Where levels 5 to 7 switch corners as the step ends: the same spot, seen from another corner.
    std::optional<Spot> reanchor = std::nullopt;
};

bool IsRight(Corner c) {
    return c == Corner::BottomRight || c == Corner::TopRight;
}
bool IsTop(Corner c) {
    return c == Corner::TopLeft || c == Corner::TopRight;
}

glm::vec2 CornerPoint(Corner c) {
    return {IsRight(c) ? 1.0f : 0.0f, IsTop(c) ? 1.0f : 0.0f};
}

// Step forms: x alone, y alone, or both coordinates at once.
Step X(Place x, float seconds, Timing timing = Timing::Fixed) {
    return {Axis::X, x, Place::Near, seconds, timing};
}
Step Y(Place y, float seconds, Timing timing = Timing::Fixed) {
    return {Axis::Y, Place::Near, y, seconds, timing};
}
Step To(Place x, Place y, float seconds) {
    return {Axis::Both, x, y, seconds};
}
Step Reanchored(Step step, Corner corner, Place x, Place y) {
    step.reanchor = Spot{corner, x, y};
    return step;
}

constexpr Corner BL = Corner::BottomLeft;
constexpr Corner BR = Corner::BottomRight;
constexpr Corner TL = Corner::TopLeft;
constexpr Corner TR = Corner::TopRight;
constexpr Place Near = Place::Near;
constexpr Place Far = Place::Far;
constexpr Place Half = Place::Half;
constexpr Place Third = Place::Third;
constexpr Timing AlongX = Timing::AlongX;
constexpr Timing AlongY = Timing::AlongY;

// The screen and button size a choreography is built for; every placement value comes from here.
struct Geometry {
    int width;
    int height;
    float side;
    float border;

    float PlaceX(Place p, bool right) const {
        const float w = static_cast<float>(width);
        const float half = static_cast<float>(width / 2);
        const float third = static_cast<float>(width / 3);
        switch (p) {
        case Place::Near:
            return right ? -border : border;
        case Place::Far:
            return right ? border + side - w : w - side - border;
        case Place::Half:
            return right ? side / 2.0f - half : half - side / 2.0f;
        case Place::Third:
            return right ? side / 2.0f - third : third - side / 2.0f;
        }
        return 0.0f;
    }
    float PlaceY(Place p, bool top) const {
        const float h = static_cast<float>(height);
        const float half = static_cast<float>(height / 2);
        switch (p) {
        case Place::Near:
            return top ? -border : border;
        case Place::Far:
            return top ? border + side - h : h - side - border;
        case Place::Half:
            return top ? side / 2.0f - half : half - side / 2.0f;
        case Place::Third:
            break;
        }
        assert(false && "no choreography places a button a third of the height in");
        return 0.0f;
    }
    glm::vec2 Position(const Spot& spot) const {
        return {PlaceX(spot.x, IsRight(spot.corner)), PlaceY(spot.y, IsTop(spot.corner))};
    }
};

using Path = std::vector<Step>;

struct Level {
    Spot wineStart;
    Path wine;
    Spot waterStart;
    Path water;
};

// The sixteen choreographies, level 1 first. Both buttons of a level take the same durations in the same
// order, so their loops stay in step.
const std::array<Level, 16>& Levels() {
    // clang-format off
    static const std::array<Level, 16> levels = {{
        // 1: up the right and the left edge and back, together.
        {{BR, Near, Near}, {Y(Far, 3, AlongY), Y(Near, 3, AlongY)},
         {BL, Near, Near}, {Y(Far, 3, AlongY), Y(Near, 3, AlongY)}},
        // 2: the water button goes down the left edge while the wine button goes up.
        {{BR, Near, Near}, {Y(Far, 3, AlongY), Y(Near, 3, AlongY)},
         {TL, Near, Near}, {Y(Far, 3, AlongY), Y(Near, 3, AlongY)}},
        // 3: along the top edge to the left, along the bottom edge to the right.
        {{TR, Near, Near}, {X(Far, 3, AlongX), X(Near, 3, AlongX)},
         {BL, Near, Near}, {X(Far, 3, AlongX), X(Near, 3, AlongX)}},
        // 4: both to the left, along the top and the bottom edge.
        {{TR, Near, Near}, {X(Far, 3, AlongX), X(Near, 3, AlongX)},
         {BR, Near, Near}, {X(Far, 3, AlongX), X(Near, 3, AlongX)}},
        // 5: along an edge, up or down the far side and back, switching corners on the way.
        {{BR, Near, Near},
         {Reanchored(X(Far, 2.5f, AlongX), BL, Near, Near), Y(Far, 2.5f, AlongY),
          Reanchored(Y(Near, 2.5f, AlongY), BR, Far, Near), X(Near, 2.5f, AlongX)},
         {TL, Near, Near},
         {Reanchored(X(Far, 2.5f, AlongX), TR, Near, Near), Y(Far, 2.5f, AlongY),
          Reanchored(Y(Near, 2.5f, AlongY), TL, Far, Near), X(Near, 2.5f, AlongX)}},
        // 6: down (or up) the near side first, then along the edge and back.
        {{TR, Near, Near},
         {Reanchored(Y(Far, 2.5f), BR, Near, Near), X(Far, 2.5f), Reanchored(X(Near, 2.5f), TR, Near, Far),
          Y(Near, 2.5f)},
         {BL, Near, Near},
         {Reanchored(Y(Far, 2.5f), TL, Near, Near), X(Far, 2.5f), Reanchored(X(Near, 2.5f), BL, Near, Far),
          Y(Near, 2.5f)}},
        // 7: along the edge first, then down (or up) the far side and back.
        {{TR, Near, Near},
         {Reanchored(X(Far, 2.5f), TL, Near, Near), Y(Far, 2.5f), Reanchored(Y(Near, 2.5f), TR, Far, Near),
          X(Near, 2.5f)},
         {BL, Near, Near},
         {Reanchored(X(Far, 2.5f), BR, Near, Near), Y(Far, 2.5f), Reanchored(Y(Near, 2.5f), BL, Far, Near),
          X(Near, 2.5f)}},
        // 8: from the middle of a side over the centre of an edge to the other side and back.
        {{TR, Near, Half}, {To(Half, Near, 2.35f), To(Far, Half, 2.35f), To(Half, Near, 2.35f), To(Near, Half, 2.35f)},
         {BL, Near, Half}, {To(Half, Near, 2.35f), To(Far, Half, 2.35f), To(Half, Near, 2.35f), To(Near, Half, 2.35f)}},
        // 9: from the middle of a side to the centre of an edge and back.
        {{TR, Near, Half}, {To(Half, Near, 2.25f), To(Near, Half, 2.25f)},
         {BL, Near, Half}, {To(Half, Near, 2.25f), To(Near, Half, 2.25f)}},
        // 10: across to the centre of the far edge, along it to the far corner, back and home.
        {{BR, Near, Near}, {To(Half, Far, 2.25f), X(Far, 2.25f), X(Near, 2.25f), Y(Near, 2.25f)},
         {TL, Near, Near}, {To(Half, Far, 2.25f), X(Far, 2.25f), X(Near, 2.25f), Y(Near, 2.25f)}},
        // 11: in to a third of the width, out to the other corner of the side, in again and home.
        {{BR, Near, Near}, {To(Third, Half, 1.25f), To(Near, Far, 1), To(Third, Half, 1.25f), To(Near, Near, 1)},
         {TL, Near, Near}, {To(Third, Half, 1.25f), To(Near, Far, 1), To(Third, Half, 1.25f), To(Near, Near, 1)}},
        // 12: around the screen anticlockwise, diagonally opposite each other.
        {{BR, Near, Near}, {Y(Far, 1.25f), X(Far, 1.5f), Y(Near, 1.25f), X(Near, 1.5f)},
         {TL, Near, Near}, {Y(Far, 1.25f), X(Far, 1.5f), Y(Near, 1.25f), X(Near, 1.5f)}},
        // 13: up, across, down, up again, back across and down.
        {{BR, Near, Near},
         {Y(Far, 1.1f), X(Far, 1.45f), Y(Near, 1.1f), Y(Far, 1.1f), X(Near, 1.45f), Y(Near, 1.1f)},
         {TL, Near, Near},
         {Y(Far, 1.1f), X(Far, 1.45f), Y(Near, 1.1f), Y(Far, 1.1f), X(Near, 1.45f), Y(Near, 1.1f)}},
        // 14: the path of level 10, faster and unevenly timed.
        {{BR, Near, Near}, {To(Half, Far, 1.1f), X(Far, 0.85f), X(Near, 1.4f), Y(Near, 0.85f)},
         {TL, Near, Near}, {To(Half, Far, 1.1f), X(Far, 0.85f), X(Near, 1.4f), Y(Near, 0.85f)}},
        // 15: the path of level 5 from one corner, fast.
        {{BR, Near, Near}, {X(Far, 1.2f), Y(Far, 0.75f), Y(Near, 0.75f), X(Near, 1.2f)},
         {TL, Near, Near}, {X(Far, 1.2f), Y(Far, 0.75f), Y(Near, 0.75f), X(Near, 1.2f)}},
        // 16: slowly up the sides and back, together.
        {{BR, Near, Near}, {Y(Far, 12), Y(Near, 12)},
         {BL, Near, Near}, {Y(Far, 12), Y(Near, 12)}},
    }};
    // clang-format on
    return levels;
}

void SetCorner(RectTransform& button, Corner corner) {
    const glm::vec2 point = CornerPoint(corner);
    button.SetAnchors(point, point);
    button.SetPivot(point);
}

void PlaceAt(RectTransform& button, Corner corner, glm::vec2 position) {
    SetCorner(button, corner);
    button.SetAnchoredPosition(position);
}

float StepSeconds(const ActionButtonTweenController& controller, const Step& step) {
    switch (step.timing) {
    case Timing::Fixed:
        return step.seconds;
    case Timing::AlongX:
        return controller.AdjustDurationBasedOnAspectRatioX(step.seconds);
    case Timing::AlongY:
        return controller.AdjustDurationBasedOnAspectRatioY(step.seconds);
    }
    return step.seconds;
}

// One endless loop of a button: placed at its start, then its steps chained, each a linear tween of the
// anchored position measured from the corner the button is in when the step runs.
TweenHandle StartLoop(RectTransform& button, const Spot& start, const Path& steps, const Geometry& geometry,
                      const ActionButtonTweenController& controller, double played) {
    PlaceAt(button, start.corner, geometry.Position(start));
    Sequence sequence = Sequence::Create();
    sequence.SetCycles(-1, CycleMode::Restart).SetEase(Ease::Linear).SetTime(TweenTime::Scaled);
    Corner corner = start.corner;
    for (const Step& step : steps) {
        const glm::vec2 end = geometry.Position({corner, step.x, step.y});
        TweenBuilder tween;
        switch (step.axis) {
        case Axis::Both:
            tween = Tweens::AnchoredPosition(button, end, StepSeconds(controller, step));
            break;
        case Axis::X:
            tween = Tweens::AnchoredPositionX(button, end.x, StepSeconds(controller, step));
            break;
        case Axis::Y:
            tween = Tweens::AnchoredPositionY(button, end.y, StepSeconds(controller, step));
            break;
        }
        tween.SetEase(Ease::Linear);
        if (step.reanchor) {
            // The step before the switch re-anchors the button when it completes.
            const Corner to = step.reanchor->corner;
            const glm::vec2 position = geometry.Position(*step.reanchor);
            tween.OnComplete([&button, to, position] { PlaceAt(button, to, position); });
            corner = to;
        }
        sequence.Chain(std::move(tween));
    }
    return sequence.StartPlayed(played);
}

// The canvas a button is drawn on, or nullptr.
const Canvas* CanvasOf(const RectTransform* button) {
    for (const Transform* t = button != nullptr ? button->parent() : nullptr; t != nullptr; t = t->parent()) {
        if (const auto* canvas = t->gameObject().GetComponent<Canvas>()) {
            return canvas;
        }
    }
    return nullptr;
}

} // namespace

void ActionButtonTweenController::Awake() {
    if (!HasButtons()) {
        return;
    }
    wineActionButtonButton = wineActionButton->gameObject().GetComponent<Button>();
    waterActionButtonButton = waterActionButton->gameObject().GetComponent<Button>();
}

bool ActionButtonTweenController::HasButtons() const {
    if (wineActionButton == nullptr || waterActionButton == nullptr) {
        Log::Error(
            "ActionButtonTweenController: the scene did not set wineActionButton and waterActionButton");
        return false;
    }
    return true;
}

void ActionButtonTweenController::EnableButtons() {
    if (!HasButtons()) {
        return;
    }
    SizeButtons();
    UnblockButtons();
    const glm::vec4 tint(1.0f, 1.0f, 1.0f, 0.3764705f);
    for (RectTransform* button : {wineActionButton, waterActionButton}) {
        if (Image* image = button->gameObject().GetComponent<Image>()) {
            image->SetColor(tint);
        }
    }
    wineActionButton->gameObject().SetActive(true);
    waterActionButton->gameObject().SetActive(true);
}

void ActionButtonTweenController::SizeButtons() {
    _scale = static_cast<float>(PlayArea().y) / 1080.0f;
    wineActionButton->SetLocalScale(glm::vec3(_scale, _scale, _scale));
    waterActionButton->SetLocalScale(glm::vec3(_scale, _scale, _scale));
    _border = _scale * 64.0f;
    for (Button* button : {wineActionButtonButton, waterActionButtonButton}) {
        if (button != nullptr) {
            button->SetPressMarginPixels(kPressMarginAt1080 * _scale);
        }
    }
}

glm::ivec2 ActionButtonTweenController::PlayArea() const {
    glm::ivec2 area{Screen::width(), Screen::height()};
    if (const Canvas* canvas = CanvasOf(wineActionButton)) {
        const SafeAreaInsets inset = canvas->safeArea();
        if (inset.left + inset.right + inset.bottom + inset.top > 0.0f) {
            area.x = static_cast<int>(std::max(static_cast<float>(area.x) - inset.left - inset.right, 1.0f));
            area.y = static_cast<int>(std::max(static_cast<float>(area.y) - inset.bottom - inset.top, 1.0f));
        }
    }
    return area;
}

void ActionButtonTweenController::DisableButtons() {
    if (!HasButtons()) {
        return;
    }
    wineActionButton->gameObject().SetActive(false);
    waterActionButton->gameObject().SetActive(false);
}

void ActionButtonTweenController::BlockButtons() {
    for (Button* button : {wineActionButtonButton, waterActionButtonButton}) {
        if (button != nullptr) {
            button->SetInteractable(false);
        }
    }
}

void ActionButtonTweenController::UnblockButtons() {
    for (Button* button : {wineActionButtonButton, waterActionButtonButton}) {
        if (button != nullptr) {
            button->SetInteractable(true);
        }
    }
}

void ActionButtonTweenController::StopSequences() {
    _wineActionButtonSequence.Stop();
    _waterActionButtonSequence.Stop();
    _level = 0;
    DisableButtons();
}

void ActionButtonTweenController::StartSequencesForLevel(int level) {
    using Builder = void (ActionButtonTweenController::*)();
    static constexpr std::array<Builder, 16> builders = {
        &ActionButtonTweenController::Level1Tweens,  &ActionButtonTweenController::Level2Tweens,
        &ActionButtonTweenController::Level3Tweens,  &ActionButtonTweenController::Level4Tweens,
        &ActionButtonTweenController::Level5Tweens,  &ActionButtonTweenController::Level6Tweens,
        &ActionButtonTweenController::Level7Tweens,  &ActionButtonTweenController::Level8Tweens,
        &ActionButtonTweenController::Level9Tweens,  &ActionButtonTweenController::Level10Tweens,
        &ActionButtonTweenController::Level11Tweens, &ActionButtonTweenController::Level12Tweens,
        &ActionButtonTweenController::Level13Tweens, &ActionButtonTweenController::Level14Tweens,
        &ActionButtonTweenController::Level15Tweens, &ActionButtonTweenController::Level16Tweens,
    };
    if (level < 1 || level > 16) {
        return;
    }
    (this->*builders[static_cast<size_t>(level - 1)])();
}

void ActionButtonTweenController::Level1Tweens() {
    Play(1);
}
void ActionButtonTweenController::Level2Tweens() {
    Play(2);
}
void ActionButtonTweenController::Level3Tweens() {
    Play(3);
}
void ActionButtonTweenController::Level4Tweens() {
    Play(4);
}
void ActionButtonTweenController::Level5Tweens() {
    Play(5);
}
void ActionButtonTweenController::Level6Tweens() {
    Play(6);
}
void ActionButtonTweenController::Level7Tweens() {
    Play(7);
}
void ActionButtonTweenController::Level8Tweens() {
    Play(8);
}
void ActionButtonTweenController::Level9Tweens() {
    Play(9);
}
void ActionButtonTweenController::Level10Tweens() {
    Play(10);
}
void ActionButtonTweenController::Level11Tweens() {
    Play(11);
}
void ActionButtonTweenController::Level12Tweens() {
    Play(12);
}
void ActionButtonTweenController::Level13Tweens() {
    Play(13);
}
void ActionButtonTweenController::Level14Tweens() {
    Play(14);
}
void ActionButtonTweenController::Level15Tweens() {
    Play(15);
}
void ActionButtonTweenController::Level16Tweens() {
    Play(16);
}

float ActionButtonTweenController::AdjustDurationBasedOnAspectRatioX(float originalDuration) const {
    const glm::ivec2 area = PlayArea();
    const float aspect = static_cast<float>(area.x) / static_cast<float>(area.y);
    return aspect / _referenceAspectRatio * originalDuration;
}

float ActionButtonTweenController::AdjustDurationBasedOnAspectRatioY(float originalDuration) const {
    const glm::ivec2 area = PlayArea();
    const float aspect = static_cast<float>(area.x) / static_cast<float>(area.y);
    return _referenceAspectRatio / aspect * originalDuration;
}

double ActionButtonTweenController::LoopSecondsForLevel(int level) const {
    if (level < 1 || level > 16) {
        return 0.0;
    }
    double total = 0.0;
    for (const Step& step : Levels()[static_cast<size_t>(level - 1)].wine) {
        total += StepSeconds(*this, step);
    }
    return total;
}

void ActionButtonTweenController::Play(int level) {
    if (!HasButtons()) {
        return;
    }
    // One choreography at a time: a level started again before its countdown ended, or over a level
    // that was never stopped, replaces the loops instead of adding a second pair that nothing can stop.
    _wineActionButtonSequence.Stop();
    _waterActionButtonSequence.Stop();
    EnableButtons();
    StartLoops(level, 0.0);
}

void ActionButtonTweenController::StartLoops(int level, double played) {
    const Level& choreography = Levels()[static_cast<size_t>(level - 1)];
    const glm::ivec2 area = PlayArea();
    const Geometry geometry{area.x, area.y, defaultWidthHeight * _scale, _border};
    _level = level;
    _builtFor = area;
    _stepCount = std::min(choreography.wine.size(), _stepSeconds.size());
    for (size_t i = 0; i < _stepCount; ++i) {
        _stepSeconds[i] = StepSeconds(*this, choreography.wine[i]);
    }
    _wineActionButtonSequence =
        StartLoop(*wineActionButton, choreography.wineStart, choreography.wine, geometry, *this, played);
    _waterActionButtonSequence =
        StartLoop(*waterActionButton, choreography.waterStart, choreography.water, geometry, *this, played);
}

void ActionButtonTweenController::Update() {
    if (_level == 0 || !_wineActionButtonSequence.IsActive()) {
        return;
    }
    const glm::ivec2 area = PlayArea();
    if (area != _builtFor && area.x > 0 && area.y > 0) {
        Relayout();
    }
}

void ActionButtonTweenController::Relayout() {
    // Where the loops stand: a step, and how far through it, which the new loops take up again (their
    // steps may last longer or shorter on the new screen).
    double loop = 0.0;
    for (size_t i = 0; i < _stepCount; ++i) {
        loop += _stepSeconds[i];
    }
    const double into = loop > 0.0 ? std::fmod(_wineActionButtonSequence.PlayedSeconds(), loop) : 0.0;
    size_t step = 0;
    double stepStart = 0.0;
    while (step + 1 < _stepCount && into >= stepStart + _stepSeconds[step]) {
        stepStart += _stepSeconds[step];
        ++step;
    }
    const double through = _stepCount > 0 && _stepSeconds[step] > 0.0
                               ? std::clamp((into - stepStart) / _stepSeconds[step], 0.0, 1.0)
                               : 0.0;

    const bool wineOpen = wineActionButtonButton == nullptr || wineActionButtonButton->interactable();
    const bool waterOpen = waterActionButtonButton == nullptr || waterActionButtonButton->interactable();
    _wineActionButtonSequence.Stop();
    _waterActionButtonSequence.Stop();
    SizeButtons();
    const Level& choreography = Levels()[static_cast<size_t>(_level - 1)];
    double played = 0.0;
    for (size_t i = 0; i < step; ++i) {
        played += StepSeconds(*this, choreography.wine[i]);
    }
    if (_stepCount > 0) {
        played += through * StepSeconds(*this, choreography.wine[step]);
    }
    StartLoops(_level, played);
    if (wineActionButtonButton != nullptr) {
        wineActionButtonButton->SetInteractable(wineOpen);
    }
    if (waterActionButtonButton != nullptr) {
        waterActionButtonButton->SetInteractable(waterOpen);
    }
}

} // namespace bl
