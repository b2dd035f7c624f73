/*
 * Checks that an object marked to survive a scene change moves to the persistent scene with its
 * child, while an unmarked one does not, and that it can be hidden on the way.
 */
#include "PlixTestSupport.h"

#include "plix/scripts/PLIXDontDestroyOnLoad.h"

namespace bl::test {
namespace {

TEST_F(PlixTest, DontDestroyOnLoadKeepsTheObjectAndItsChildrenAndCanHideIt) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        Launch();
        engine->RegisterScene("A", [hide](Scene& s) {
            GameObject& keeper = s.CreateObject("keeper");
            s.CreateObject("child", &keeper.transform());
            // The flag is set after AddComponent returns, so the component cannot act on it while
            // being added.
            keeper.AddComponent<plix::PLIXDontDestroyOnLoad>().hideAfterInitSetup = hide;
            s.CreateObject("other");
        });
        engine->RegisterScene("B", [](Scene&) {});
        engine->LoadSceneNow("A");
        // This load is only requested here; the frame below carries it out.
        engine->LoadScene("B");
        Frames(1);
        GameObject* keeper = engine->persistentScene().Find("keeper");
        ASSERT_NE(keeper, nullptr);
        EXPECT_NE(engine->persistentScene().Find("child"), nullptr);
        EXPECT_EQ(engine->persistentScene().Find("other"), nullptr);
        EXPECT_EQ(keeper->activeSelf(), !hide);
    }
}

} // namespace
} // namespace bl::test
