/*
 * Shows a list of page faces as two-page spreads and animates the turn from one spread to the
 * next. Four child slots carry the faces: two flat pages, and two leaves above them that are
 * scaled sideways during a turn. StartTurn deals the faces to the slots, Update advances the clock
 * and poses the leaves, and FinishTurn moves _paper and has Layout put everything back at rest.
 * Keys and pointer input both end in StartTurn. SetPages must have created the slots before a turn
 * can run.
 */
#include "engine/ui/BookView.h"

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Ease.h"
#include "engine/ui/CanvasElements.h"
#include "engine/ui/UIGeometry.h"

#include <algorithm>
#include <cmath>

namespace bl {
namespace {

// Applied to the elapsed fraction before LeafScales. The curve maps 0.5 to 0.5, so one leaf gives
// way to the other at exactly half of flipSeconds.
constexpr Ease kFlipEase = Ease::InOutSine;

struct SlotShape {
    const char* name;
    glm::vec2 anchorMin;
    glm::vec2 anchorMax;
    // At the spine, so that a leaf folds towards it.
    glm::vec2 pivot;
};
// Rows must stay in the order of the Slot enum, because SetPages uses one index for both. The left
// half has its pivot at x = 1 and the right half at x = 0, which is the same line, the spine.
constexpr SlotShape kSlotShapes[] = {
    {"leftPage", {0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}},
    {"rightPage", {0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}},
    {"leftLeaf", {0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}},
    {"rightLeaf", {0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}},
};

void SetScaleX(RectTransform& rt, float x) {
    glm::vec3 scale = rt.localScale();
    scale.x = x;
    rt.SetLocalScale(scale);
}

} // namespace

// On an object that is not a UI object this returns before anything changes, so _slots stays null
// and Update does nothing.
void BookView::SetPages(const std::vector<GameObject*>& faces) {
    if (!transform().IsRect()) {
        Log::Error("BookView: '" + gameObject().name() + "' is not a UI object; the book shows nothing");
        return;
    }
    // The slots are created together, so testing the first one covers all four; a later call
    // reuses them.
    if (_slots[0] == nullptr) {
        // In creation order, which is drawing order: the leaves lie over the pages.
        for (int i = 0; i < kSlotCount; ++i) {
            const SlotShape& shape = kSlotShapes[i];
            GameObject& go = gameObject().scene().CreateUIObject(gameObject().name() + "." + shape.name, &transform());
            auto& rt = static_cast<RectTransform&>(go.transform());
            rt.SetAnchors(shape.anchorMin, shape.anchorMax);
            rt.SetPivot(shape.pivot);
            rt.SetAnchoredPosition(glm::vec2(0.0f));
            rt.SetSizeDelta(glm::vec2(0.0f));
            _slots[i] = &rt;
        }
    }
    _faces.clear();
    for (GameObject* face : faces) {
        if (face == nullptr || !face->transform().IsRect()) {
            Log::Error("BookView: a page face must be a UI object; it is left out");
            // Leaving a face out moves the later ones up: from A, null, B the book keeps A as face
            // 0 and B as face 1.
            continue;
        }
        auto& rt = static_cast<RectTransform&>(face->transform());
        // The right page is only a first parent for every face. The Layout call below moves the
        // left face of the open spread and deactivates those that are not on show.
        rt.SetParent(_slots[kRightPage], false);
        rt.SetAnchors(glm::vec2(0.0f), glm::vec2(1.0f));
        rt.SetPivot(glm::vec2(0.5f));
        rt.SetAnchoredPosition(glm::vec2(0.0f));
        rt.SetSizeDelta(glm::vec2(0.0f));
        _faces.push_back(face);
    }
    // A shorter list can leave _paper past the end: with 5 faces there are 3 papers, so paper 4
    // becomes 3.
    _paper = std::clamp(_paper, 1, paperCount());
    Layout(_paper);
}

// 4 faces give 5 / 2 = 2 papers and 5 give 6 / 2 = 3, the last with an empty right side. No faces
// would give 0, which the lower limit raises to 1 so that the clamps on _paper keep a valid range.
int BookView::paperCount() const { return std::max(1, static_cast<int>((_faces.size() + 1) / 2)); }

void BookView::SetCurrentPaper(int paper) { _paper = std::clamp(paper, 1, paperCount()); }

void BookView::UpdatePages() {
    Layout(_paper);
    EmitPaper();
}

float BookView::turnProgress() const {
    // A flipSeconds of 0 would otherwise be a division by zero.
    if (_turn == Turn::None || flipSeconds <= 0.0f) {
        return 0.0f;
    }
    return std::clamp(_turnElapsed / flipSeconds, 0.0f, 1.0f);
}

// At progress 0.25 the scales are (0.5, 0), at 0.5 both are 0, and at 0.75 they are (0, 0.5), so
// the two leaves are never visible together.
glm::vec2 BookView::LeafScales(float progress) {
    const float p = std::clamp(progress, 0.0f, 1.0f);
    return {std::max(0.0f, 1.0f - 2.0f * p), std::max(0.0f, 2.0f * p - 1.0f)};
}

// A running turn is completed before anything is checked, so the target counts from the updated
// _paper. This happens even when the call then returns false: a tap in the middle of the book
// arrives as Turn::None and still ends the running turn.
bool BookView::StartTurn(Turn turn) {
    if (_turn != Turn::None) {
        FinishTurn();
    }
    const int target = _paper + static_cast<int>(turn);
    if (_faces.empty() || turn == Turn::None || target < 1 || target > paperCount()) {
        return false;
    }
    // At paper 2 of 3 these are faces 2 and 3. Forward puts 3 on the right leaf, 5 beneath it and
    // 4 on the left leaf, while 2 stays on the left page. Back puts 2 on the left leaf, 0 beneath
    // it and 1 on the right leaf, while 3 stays.
    const int left = 2 * _paper - 2;
    const int right = 2 * _paper - 1;
    if (turn == Turn::Forward) {
        // The right page folds over to become the next spread's left page; the next right page lies beneath.
        Place(right, kRightLeaf);
        Place(right + 2, kRightPage);
        Place(right + 1, kLeftLeaf);
    } else {
        Place(left, kLeftLeaf);
        Place(left - 2, kLeftPage);
        Place(left - 1, kRightLeaf);
    }
    _turn = turn;
    _turnElapsed = 0.0f;
    // Posed at once, at progress 0, so that the unfolding leaf has zero width; otherwise it would
    // cover the opposite page at full width until the next Update.
    ApplyTurnPose();
    return true;
}

void BookView::FinishTurn() {
    if (_turn == Turn::None) {
        return;
    }
    // The step must be added before Layout, which resets _turn to None.
    _paper += static_cast<int>(_turn);
    Layout(_paper);
    EmitPaper();
}

// Brings the book to rest at the given paper. It drops a running turn without applying its step,
// which is why FinishTurn updates _paper first.
void BookView::Layout(int paper) {
    _turn = Turn::None;
    _turnElapsed = 0.0f;
    for (RectTransform* slot : _slots) {
        // Slots are null until SetPages succeeds, and UpdatePages may come earlier.
        if (slot != nullptr) {
            SetScaleX(*slot, 1.0f);
        }
    }
    const int left = 2 * paper - 2;
    for (int i = 0; i < static_cast<int>(_faces.size()); ++i) {
        if (i == left) {
            Place(i, kLeftPage);
        } else if (i == left + 1) {
            Place(i, kRightPage);
        } else {
            Hide(i);
        }
    }
}

// Needs a running turn and existing slots: with Turn::None it would pose the leaves as for a turn
// back.
void BookView::ApplyTurnPose() {
    const glm::vec2 scales = LeafScales(Evaluate(kFlipEase, turnProgress()));
    const bool forward = _turn == Turn::Forward;
    SetScaleX(*_slots[forward ? kRightLeaf : kLeftLeaf], scales.x);
    SetScaleX(*_slots[forward ? kLeftLeaf : kRightLeaf], scales.y);
}

// An index outside the list is ignored on purpose: with an odd number of faces the last spread has
// no right face, and that slot simply stays empty.
void BookView::Place(int face, Slot slot) {
    if (face < 0 || face >= static_cast<int>(_faces.size())) {
        return;
    }
    GameObject& go = *_faces[static_cast<size_t>(face)];
    go.transform().SetParent(_slots[slot], false);
    go.SetActive(true);
}

void BookView::Hide(int face) { _faces[static_cast<size_t>(face)]->SetActive(false); }

void BookView::Update() {
    if (_slots[0] == nullptr) {
        return;
    }
    if (_turn != Turn::None) {
        // The clock advances before input is read, so a turn started in this frame stays at
        // progress 0 until the next one.
        _turnElapsed += Time::unscaledDeltaTime();
        if (_turnElapsed >= flipSeconds) {
            FinishTurn();
        } else {
            ApplyTurnPose();
        }
    }
    ReadKeys();
    for (const PointerEvent& event : Input::PointerEvents()) {
        ReadPointer(event);
    }
}

void BookView::ReadKeys() {
    const bool forward = Input::GetKeyDown(KeyCode::RightArrow) || Input::GetKeyDown(KeyCode::GamepadDpadRight) ||
                         Input::GetKeyDown(KeyCode::GamepadRightShoulder);
    const bool back = Input::GetKeyDown(KeyCode::LeftArrow) || Input::GetKeyDown(KeyCode::GamepadDpadLeft) ||
                      Input::GetKeyDown(KeyCode::GamepadLeftShoulder);
    // Pressing both directions in the same frame cancels out.
    if (forward && !back) {
        TurnForward();
    } else if (back && !forward) {
        TurnBack();
    }
}

void BookView::ReadPointer(const PointerEvent& event) {
    const glm::vec2 p(event.x, event.y);
    if (event.phase == PointerPhase::Down) {
        // While one pointer is followed, the press of a second finger is ignored.
        if (!_tracking && TopmostAt(p)) {
            _tracking = true;
            _pointerId = event.id;
            _pressAt = p;
            _lastAt = p;
        }
        return;
    }
    if (!_tracking || event.id != _pointerId) {
        return;
    }
    if (event.phase == PointerPhase::Move) {
        _lastAt = p;
        return;
    }
    // Only a release or a cancel gets this far; both end the tracking, but a cancel turns nothing.
    _tracking = false;
    if (event.phase == PointerPhase::Cancel) {
        return;
    }
    const auto* rt = static_cast<const RectTransform*>(&transform());
    // On a book 1000 pixels wide with the default fraction a swipe needs 80 pixels sideways, and a
    // tap must stay under 40. Travel between the two, or a long one that is mostly vertical, does
    // nothing.
    const float swipe = swipeFraction * ScreenRect(*rt).size.x;
    const glm::vec2 travel = p - _pressAt;
    if (std::abs(travel.x) >= swipe && std::abs(travel.x) > std::abs(travel.y)) {
        StartTurn(travel.x < 0.0f ? Turn::Forward : Turn::Back);
    } else if (glm::length(travel) < 0.5f * swipe) {
        StartTurn(TapTurn(_pressAt));
    }
}

// The fraction is of one page, hence the factor 0.5: a book 1000 pixels wide has a band of 0.16 *
// 1000 * 0.5 = 80 pixels at either outer edge.
BookView::Turn BookView::TapTurn(glm::vec2 p) const {
    const Rect book = ScreenRect(*static_cast<const RectTransform*>(&transform()));
    const float band = edgeFraction * book.size.x * 0.5f;
    if (p.x >= book.max().x - band) {
        return Turn::Forward;
    }
    if (p.x <= book.min.x + band) {
        return Turn::Back;
    }
    return Turn::None;
}

// Page content hangs under the slots, so a press on it counts as a press on the book as well.
bool BookView::TopmostAt(glm::vec2 p) const {
    const UIHit hit = RaycastUI(p);
    return hit.object != nullptr && hit.object->transform().IsChildOf(transform());
}

void BookView::EmitPaper() const {
    if (Trace::Enabled() && gameObject().scene().live()) {
        Trace::Emit("book", {{"paper", _paper}});
    }
}

} // namespace bl
