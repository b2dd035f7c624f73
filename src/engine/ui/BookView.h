#pragma once
// A page-flipping book on the canvas: an open book of two-page spreads. The scene hands it its page faces
// in reading order (UI objects, usually a paper image with the page's content under it); the spread at
// paper k (1 to paperCount()) shows face 2k − 2 on the left and face 2k − 1 on the right, so paper 1
// shows the first two faces. The book owns the faces' placement and activation from then on.
//
//     auto& book = bookObject.AddComponent<BookView>();
//     book.SetPages(faces);          // while building the scene
//     book.SetCurrentPaper(3);       // later, from the game
//     book.UpdatePages();            // open at paper 3 at once, without a flip
//
// The player turns the pages by itself: a swipe across the book (right to left turns forward), a tap on
// a page's outer edge, the right and left arrow keys, or a gamepad's d-pad and shoulder buttons. A turn
// flips the leaf over the spine in `flipSeconds` of real time (a paused game does not hold it): the
// leaf's front folds away towards the spine and its back unfolds on the other side, over the next spread
// that shows beneath it. Presses count only where the book is the topmost thing that takes presses, so
// a canvas drawn over the book (the fade of a screen transition) keeps them from it. Each change of the
// open paper in a live scene emits a `book` trace record {paper}. Main thread only.

#include "engine/scene/Component.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl {

class GameObject;
class RectTransform;
struct PointerEvent;

class BookView : public Component {
public:
    enum class Turn : int8_t { None = 0, Forward = 1, Back = -1 };

    /// Seconds of real time for one turn of a leaf.
    float flipSeconds = 0.45f;
    /// A swipe turns when the finger travels at least this fraction of the book's width sideways.
    float swipeFraction = 0.08f;
    /// A tap turns when it lands within this fraction of a page's width from the book's outer edge.
    float edgeFraction = 0.16f;

    /// Places the faces (UI objects of this book's scene) in the book, stretched over a half each, and
    /// shows the spread at the current paper. Call once, while building the scene; the book creates its
    /// page slots as its own children then.
    void SetPages(const std::vector<GameObject*>& faces);
    const std::vector<GameObject*>& pages() const { return _faces; }

    /// The number of spreads: half the faces, rounded up; at least 1.
    int paperCount() const;
    /// The sheet at which the book lies open, 1 to paperCount().
    int currentPaper() const { return _paper; }
    /// Sets the sheet at which the book lies open, clamped to 1 to paperCount(); the book shows it from
    /// the next UpdatePages (or as a turn ends).
    void SetCurrentPaper(int paper);
    /// Redraws the book open at the current paper at once, ending any turn without animation.
    void UpdatePages();

    /// Starts a turn to the next or previous spread, as the player's input does. A turn pressed while
    /// another runs first completes that one at once. Returns false at the first or last spread.
    bool TurnForward() { return StartTurn(Turn::Forward); }
    bool TurnBack() { return StartTurn(Turn::Back); }
    /// The turn running now, None at rest.
    Turn turning() const { return _turn; }
    /// How far the running turn is, 0 to 1; 0 at rest.
    float turnProgress() const;

    /// The horizontal scales of the leaf folding away and of the leaf unfolding, at eased progress
    /// `progress` (0 to 1) of a turn: the first folds from 1 to 0 over the first half, the second unfolds
    /// from 0 to 1 over the second half. Pure.
    static glm::vec2 LeafScales(float progress);

    void Update() override;

private:
    enum Slot { kLeftPage, kRightPage, kLeftLeaf, kRightLeaf, kSlotCount };

    bool StartTurn(Turn turn);
    void FinishTurn();
    void Layout(int paper);
    void ApplyTurnPose();
    void Place(int face, Slot slot);
    void Hide(int face);
    void ReadKeys();
    void ReadPointer(const PointerEvent& event);
    // Which way a tap at screen point p turns, by the page edge it lands on.
    Turn TapTurn(glm::vec2 p) const;
    bool TopmostAt(glm::vec2 p) const;
    void EmitPaper() const;

    std::vector<GameObject*> _faces;
    RectTransform* _slots[kSlotCount] = {};
    int _paper = 1;
    Turn _turn = Turn::None;
    float _turnElapsed = 0.0f;

    // The one pointer followed over the book, from its press to its release.
    bool _tracking = false;
    int64_t _pointerId = 0;
    glm::vec2 _pressAt{0.0f};
    glm::vec2 _lastAt{0.0f};
};

} // namespace bl
