#include "engine/render/RenderRegistry.h"

#include <gtest/gtest.h>
#include <vector>

namespace bl::test {
namespace {

struct Piece {
    int id = 0;
};

// The list keeps the order of joining through leaves, re-joins and repeated joins.
TEST(RenderRegistry, KeepsTheOrderOfJoiningThroughLeavesAndRejoins) {
    using Registry = RenderRegistry<Piece>;
    Piece a{1}, b{2}, c{3}, d{4};
    auto ids = [] {
        std::vector<int> out;
        for (const Piece* p : Registry::Active()) {
            out.push_back(p->id);
        }
        return out;
    };
    Registry::Join(&a);
    Registry::Join(&b);
    Registry::Join(&c);
    Registry::Join(&b);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    Registry::Leave(&b);
    Registry::Leave(&b);
    Registry::Join(&d);
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4}));
    Registry::Join(&b);
    Registry::Leave(&a);
    EXPECT_EQ(ids(), (std::vector<int>{3, 4, 2}));
    // A component that leaves and comes back before the list is read again is counted once, at the end.
    Registry::Leave(&c);
    Registry::Join(&c);
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 3}));
    for (Piece* p : {&a, &b, &c, &d}) {
        Registry::Leave(p);
    }
    EXPECT_TRUE(Registry::Active().empty());
}

} // namespace
} // namespace bl::test
