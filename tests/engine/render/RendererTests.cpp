#include "GlTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/render/DepthOfField.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ProceduralMesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace bl::test {
namespace {

const glm::ivec4 kBackground{0, 0, 255, 255};

class SceneRendering : public RendererTest {
protected:
    // A camera at the origin looking along +z over a solid blue background, lit from above.
    Camera& MakeCamera() {
        GameObject& object = Create("mainCamera");
        object.SetTag("MainCamera");
        auto& camera = object.AddComponent<Camera>();
        camera.clearFlags = CameraClear::SolidColor;
        camera.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
        camera.fieldOfView = 60.0f;
        GameObject& sun = Create("sun");
        sun.transform().SetEulerAngles({60.0f, 0.0f, 0.0f});
        sun.AddComponent<Light>();
        return camera;
    }
    MeshRenderer& Add(const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material, glm::vec3 at) {
        GameObject& object = Create(name);
        object.transform().SetPosition(at);
        return object.AddComponent<MeshRenderer>(std::move(mesh), std::move(material));
    }
    // Draws a frame into a window of the target's size and reads the window back.
    std::vector<uint8_t> RenderIntoWindow() {
        renderer->RenderFrame(width, height);
        std::vector<uint8_t> window(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        return window;
    }
    // A green image of `size` pixels in the bottom-left corner of a canvas over the whole screen.
    void AddGreenCornerImage(glm::vec2 size) {
        GameObject& canvasObject = engine->activeScene()->CreateUIObject("canvas");
        canvasObject.AddComponent<Canvas>().FitToScreen();
        GameObject& imageObject = engine->activeScene()->CreateUIObject("image", &canvasObject.transform());
        auto& rt = static_cast<RectTransform&>(imageObject.transform());
        rt.SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
        rt.SetPivot({0.0f, 0.0f});
        rt.SetSizeDelta(size);
        imageObject.AddComponent<Image>().SetColor({0.0f, 1.0f, 0.0f, 1.0f});
    }
    static int CountDifferent(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
            count += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
        }
        return count + (a.size() != b.size() ? 1 : 0);
    }
    static int CountNot(const std::vector<uint8_t>& pixels, glm::ivec4 colour) {
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            if (glm::ivec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) != colour) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(SceneRendering, DrawsALitMeshInFrontOfTheCameraAndNothingElse) {
    MakeCamera();
    auto material = std::make_shared<Material>();
    material->baseColor = {1.0f, 0.2f, 0.1f, 1.0f};
    Add("box", MakeBox(glm::vec3(1.0f)), material, {0.0f, 0.0f, 5.0f});
    const std::vector<uint8_t> pixels = Render();
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 90);
    const glm::ivec4 centre = At(pixels, 80, 45);
    EXPECT_GT(centre.r, 40);
    EXPECT_GT(centre.r, centre.b);
    EXPECT_EQ(At(pixels, 2, 2), kBackground);
    EXPECT_EQ(At(pixels, 157, 87), kBackground);
    EXPECT_EQ(renderer->stats().meshBatches, 1);
}

TEST_F(SceneRendering, AFlatFaceTakesAmbientAndSunLightEvenlyAtAnySize) {
    MakeCamera();
    RenderSettings::SetAmbient({0.2f, 0.3f, 0.4f}, {0.1f, 0.05f, 0.0f});
    auto material = std::make_shared<Material>();
    material->baseColor = {0.8f, 0.6f, 0.4f, 1.0f};
    // Fully rough: no highlight, so the face is its diffuse light times its colour.
    material->roughness = 1.0f;
    const Light& sun = *Light::Active().front();
    // The face towards the camera, whose normal is -z.
    const glm::vec3 normal(0.0f, 0.0f, -1.0f);
    const glm::vec3 light = glm::mix(RenderSettings::ambientGroundColor(), RenderSettings::ambientSkyColor(), 0.5f) +
                            sun.color * sun.intensity * std::max(glm::dot(normal, -sun.transform().forward()), 0.0f);
    const glm::ivec3 expected = glm::ivec3(glm::round(glm::vec3(material->baseColor) * light * 255.0f));
    // A small piece (lit per vertex) and a large wall (per pixel), each filling the view's centre.
    const struct {
        float size;
        float distance;
    } cases[] = {{0.2f, 0.5f}, {40.0f, 30.0f}};
    for (const auto& c : cases) {
        MeshRenderer& box = Add("box", MakeBox(glm::vec3(c.size)), material, {0.0f, 0.0f, c.distance});
        const std::vector<uint8_t> pixels = Render();
        for (const glm::ivec2 at : {glm::ivec2(80, 45), glm::ivec2(72, 40), glm::ivec2(88, 50)}) {
            const glm::ivec3 off = glm::abs(glm::ivec3(At(pixels, at.x, at.y)) - expected);
            EXPECT_LE(std::max({off.r, off.g, off.b}), 2) << "size " << c.size << " at " << at.x << "," << at.y;
        }
        box.gameObject().SetActive(false);
    }
    RenderSettings::Reset();
}

TEST_F(SceneRendering, OnlyTheOutsideOfASurfaceIsDrawn) {
    // A plane faces +y: seen from above it shows, seen from below it is culled.
    MakeCamera();
    auto material = std::make_shared<Material>();
    material->unlit = true;
    material->baseColor = {0.0f, 1.0f, 0.0f, 1.0f};
    MeshRenderer& plane = Add("plane", MakePlane({4.0f, 4.0f}), material, {0.0f, -1.0f, 5.0f});
    EXPECT_EQ(At(Render(), 80, 30), glm::ivec4(0, 255, 0, 255));
    plane.transform().SetPosition({0.0f, 1.0f, 5.0f});
    EXPECT_EQ(At(Render(), 80, 60), kBackground);
}

TEST_F(SceneRendering, RenderersSharingAMeshAreOneInstancedDrawEachInItsOwnMaterial) {
    MakeCamera();
    auto mesh = MakeCylinder(0.1f, 0.5f, 12);
    auto red = std::make_shared<Material>();
    red->unlit = true;
    red->baseColor = {1.0f, 0.0f, 0.0f, 1.0f};
    auto green = std::make_shared<Material>();
    green->unlit = true;
    green->baseColor = {0.0f, 1.0f, 0.0f, 1.0f};
    auto water = std::make_shared<Material>();
    water->baseColor = {0.6f, 0.8f, 1.0f, 0.4f};
    water->transparent = true;
    for (int i = 0; i < 30; ++i) {
        const std::shared_ptr<Material>& material = i % 3 == 0 ? water : (i % 3 == 1 ? red : green);
        Add("bottle", mesh, material, {-1.5f + 0.1f * static_cast<float>(i), 0.0f, 5.0f});
    }
    const std::vector<uint8_t> pixels = Render();
    // One draw for the opaque bottles of both colours, one for the glass.
    EXPECT_EQ(renderer->stats().meshBatches, 2);
    EXPECT_EQ(renderer->stats().meshInstances, 30);
    EXPECT_EQ(renderer->stats().drawCalls, 2);
    // Every bottle is drawn, each in its own colour: the row covers the 3 of the 10.3 units the view
    // spans at that distance.
    int covered = 0, reds = 0, greens = 0;
    for (int x = 0; x < width; ++x) {
        const glm::ivec4 c = At(pixels, x, 45);
        covered += c != kBackground ? 1 : 0;
        reds += c == glm::ivec4(255, 0, 0, 255) ? 1 : 0;
        greens += c == glm::ivec4(0, 255, 0, 255) ? 1 : 0;
    }
    EXPECT_GT(covered, 40);
    EXPECT_GT(reds, 10);
    EXPECT_GT(greens, 10);
}

// What the renderer keeps from frame to frame (placements, the instances a buffer holds) must follow every
// change made between two frames.
TEST_F(SceneRendering, AnInstanceChangedBetweenFramesIsDrawnAsItNowIs) {
    MakeCamera();
    auto mesh = MakeBox(glm::vec3(1.0f));
    auto red = std::make_shared<Material>();
    red->unlit = true;
    red->baseColor = {1.0f, 0.0f, 0.0f, 1.0f};
    MeshRenderer& still = Add("still", mesh, red, {-2.0f, 0.0f, 5.0f});
    MeshRenderer& box = Add("box", mesh, red, {0.0f, 0.0f, 5.0f});
    GameObject& parent = Create("parent");
    const struct {
        const char* change;
        std::function<void()> apply;
        glm::ivec2 at;
        glm::ivec4 expected;
    } cases[] = {
        {"moved",
         [&] {
             box.transform().SetPosition({2.0f, 0.0f, 5.0f});
         },
         {115, 45},
         {255, 0, 0, 255}},
        {"recoloured",
         [&] {
             red->baseColor = {0.0f, 1.0f, 0.0f, 1.0f};
         },
         {115, 45},
         {0, 255, 0, 255}},
        {"its parent moved",
         [&] {
             box.transform().SetParent(&parent.transform());
             parent.transform().SetPosition({-2.0f, 0.0f, 0.0f});
         },
         {80, 45},
         {0, 255, 0, 255}},
        {"scaled to nothing",
         [&] {
             box.transform().SetLocalScale({0.0f, 1.0f, 1.0f});
         },
         {80, 45},
         kBackground},
        {"hidden", [&] { still.SetEnabled(false); }, {45, 45}, kBackground},
    };
    Render();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_EQ(At(Render(), c.at.x, c.at.y), c.expected);
    }
}

// The renderer starts each frame from the last one: the pieces' placements, their order in the draw list,
// the instance stream's layout and what it holds, where each vertex array points into it. After any
// change, a frame drawn so must be the frame drawn from nothing kept (every placement and order
// forgotten, in a new GL context), byte for byte. The scene overlaps opaque pieces and panes of glass,
// so that a piece drawn out of its order or from stale instance data shows.
TEST_F(SceneRendering, AFrameDrawnFromTheLastOneIsTheFrameDrawnAfresh) {
    Camera& camera = MakeCamera();
    GameObject& light = Create("lamp");
    light.transform().SetPosition({0.5f, 1.0f, 3.0f});
    light.AddComponent<Light>().type = LightType::Point;
    auto box = MakeBox(glm::vec3(0.6f));
    auto ball = MakeSphere(0.25f, 12, 8);
    auto pane = MakeBox({1.2f, 1.2f, 0.05f});
    auto matte = std::make_shared<Material>();
    matte->baseColor = {0.8f, 0.3f, 0.2f, 1.0f};
    auto shiny = std::make_shared<Material>();
    shiny->baseColor = {0.2f, 0.7f, 0.3f, 1.0f};
    shiny->roughness = 0.1f;
    auto glass = std::make_shared<Material>();
    glass->baseColor = {0.5f, 0.7f, 1.0f, 0.45f};
    glass->transparent = true;
    auto amber = std::make_shared<Material>();
    amber->baseColor = {1.0f, 0.6f, 0.1f, 0.5f};
    amber->transparent = true;
    // A row carried by one parent, as the bottles are, beside pieces that stand alone.
    GameObject& row = Create("row");
    std::vector<MeshRenderer*> carried;
    for (int i = 0; i < 6; ++i) {
        GameObject& piece = engine->activeScene()->CreateObject("carried", &row.transform());
        piece.transform().SetLocalPosition(
            {-1.5f + 0.6f * static_cast<float>(i), -0.4f, 4.0f + 0.3f * static_cast<float>(i % 3)});
        piece.transform().SetLocalEulerAngles({0.0f, 20.0f * static_cast<float>(i), 0.0f});
        carried.push_back(
            &piece.AddComponent<MeshRenderer>(i % 2 == 0 ? box : ball, i % 3 == 0 ? shiny : matte));
    }
    MeshRenderer& front = Add("front pane", pane, glass, {0.2f, 0.1f, 3.0f});
    MeshRenderer& back = Add("back pane", pane, amber, {-0.2f, 0.0f, 3.4f});
    MeshRenderer& alone = Add("alone", box, matte, {1.0f, 0.5f, 5.0f});
    MeshRenderer& twin = Add("twin", box, shiny, {1.0f, 0.5f, 5.0f});
    GameObject& holder = Create("holder");
    const struct {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"nothing", [] {}},
        {"the row moves along",
         [&] {
             row.transform().Translate({0.0f, 0.0f, -0.2f});
         }},
        {"the row moves again",
         [&] {
             row.transform().Translate({0.3f, 0.0f, -0.2f});
         }},
        {"the row turns",
         [&] {
             row.transform().SetEulerAngles({0.0f, 8.0f, 0.0f});
         }},
        {"a carried piece moves on its own",
         [&] {
             carried[2]->transform().SetLocalPosition({0.0f, 0.2f, 3.5f});
         }},
        {"the panes change places",
         [&] {
             front.transform().SetPosition({0.2f, 0.1f, 3.6f});
             back.transform().SetPosition({-0.2f, 0.0f, 2.9f});
         }},
        {"the camera moves",
         [&] {
             camera.transform().SetPosition({0.3f, 0.2f, -0.5f});
         }},
        {"the camera turns",
         [&] {
             camera.transform().SetEulerAngles({2.0f, -4.0f, 0.0f});
         }},
        {"a piece is re-parented", [&] { alone.transform().SetParent(&holder.transform()); }},
        {"its new parent moves",
         [&] {
             holder.transform().SetPosition({-0.4f, 0.0f, 0.5f});
         }},
        {"a piece is hidden", [&] { carried[1]->gameObject().SetActive(false); }},
        {"a renderer is disabled", [&] { twin.SetEnabled(false); }},
        {"both come back",
         [&] {
             carried[1]->gameObject().SetActive(true);
             twin.SetEnabled(true);
         }},
        {"a mesh is swapped", [&] { carried[0]->mesh = ball; }},
        {"a mesh's geometry changes",
         [&] {
             auto bigger = MakeBox(glm::vec3(0.9f));
             box->SetGeometry(bigger->vertices(), bigger->indices());
         }},
        {"a material is swapped for glass", [&] { carried[3]->material = glass; }},
        {"a glass material becomes opaque", [&] { amber->transparent = false; }},
        {"a material is recoloured",
         [&] {
             matte->baseColor = {0.2f, 0.2f, 0.9f, 1.0f};
         }},
        {"a piece is scaled to nothing",
         [&] {
             carried[4]->transform().SetLocalScale({1.0f, 0.0f, 1.0f});
         }},
        {"and back", [&] { carried[4]->transform().SetLocalScale(glm::vec3(1.0f)); }},
        {"a piece grows past the per-vertex size",
         [&] { carried[5]->transform().SetLocalScale(glm::vec3(2.5f)); }},
        {"a piece is added",
         [&] {
             Add("late", ball, shiny, {-0.6f, 0.3f, 3.8f});
         }},
        {"many pieces are added",
         [&] {
             for (int i = 0; i < 12; ++i) {
                 Add("crowd", box, i % 2 == 0 ? matte : shiny,
                     {-2.0f + 0.35f * static_cast<float>(i), 0.9f, 6.0f});
             }
         }},
        {"a piece is destroyed",
         [&] {
             engine->Destroy(carried[2]->gameObject());
             Frames(1);
         }},
        {"the row leaves the view",
         [&] {
             row.transform().SetPosition({30.0f, 0.0f, 0.0f});
         }},
        {"and comes back",
         [&] {
             row.transform().SetPosition({0.0f, 0.0f, -0.4f});
         }},
    };
    Render();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        const std::vector<uint8_t> kept = Render();
        const int drawn = renderer->stats().meshInstances;
        for (const MeshRenderer* r : MeshRenderer::Active()) {
            r->placement = {};
        }
        renderer->ContextLost();
        gl.DropContext();
        gl.MakeContext();
        ASSERT_TRUE(gl.ok());
        renderer->ContextRestored();
        const std::vector<uint8_t> afresh = Render();
        EXPECT_EQ(renderer->stats().meshInstances, drawn);
        EXPECT_EQ(CountDifferent(kept, afresh), 0);
        // The next frame starts from this one, kept or not.
        EXPECT_EQ(CountDifferent(Render(), afresh), 0);
    }
}

TEST_F(SceneRendering, MeshesWhollyOutsideTheViewAreLeftOut) {
    MakeCamera();
    auto material = std::make_shared<Material>();
    material->unlit = true;
    material->baseColor = {1.0f, 1.0f, 0.0f, 1.0f};
    const auto box = MakeBox(glm::vec3(1.0f));
    struct Case {
        const char* name;
        glm::vec3 at;
        glm::vec3 scale;
        bool drawn;
    };
    const Case cases[] = {
        {"ahead", {0.0f, 0.0f, 5.0f}, glm::vec3(1.0f), true},
        // Its centre is outside the view, a corner of it inside.
        {"at the left edge", {-5.4f, 0.0f, 5.0f}, glm::vec3(1.0f), true},
        // Only its length reaches into the view: the bounds must follow the scale.
        {"long, from far right", {12.0f, 0.0f, 5.0f}, {20.0f, 0.2f, 0.2f}, true},
        {"behind", {0.0f, 0.0f, -5.0f}, glm::vec3(1.0f), false},
        {"far right", {20.0f, 0.0f, 5.0f}, glm::vec3(1.0f), false},
        {"beyond the far plane", {0.0f, 0.0f, 600.0f}, glm::vec3(1.0f), false},
        {"scaled to nothing", {0.0f, 1.0f, 5.0f}, {1.0f, 0.0f, 1.0f}, false},
    };
    int drawn = 0;
    for (const Case& c : cases) {
        Add(c.name, box, material, c.at).transform().SetLocalScale(c.scale);
        drawn += c.drawn ? 1 : 0;
    }
    const std::vector<uint8_t> pixels = Render();
    EXPECT_EQ(renderer->stats().meshInstances, drawn);
    // The flat one is no instance at all rather than a culled one.
    EXPECT_EQ(renderer->stats().culled, 3);
    EXPECT_EQ(At(pixels, 80, 45), glm::ivec4(255, 255, 0, 255));
    EXPECT_EQ(At(pixels, 1, 45), glm::ivec4(255, 255, 0, 255));
    EXPECT_EQ(At(pixels, 158, 45), glm::ivec4(255, 255, 0, 255));
}

TEST_F(SceneRendering, PointLightsThatReachTheViewLightLargeAndSmallPiecesAlike) {
    // Four lights behind the camera are nearer to it than the one before the boxes, but light nothing it
    // sees; the one before the boxes must be among the four that are used. A large piece is lit per pixel,
    // a small one per vertex: both take its light.
    MakeCamera();
    for (int i = 0; i < 4; ++i) {
        GameObject& behind = Create("behind");
        behind.transform().SetPosition({-1.5f + static_cast<float>(i), 0.0f, -2.0f});
        auto& light = behind.AddComponent<Light>();
        light.type = LightType::Point;
        light.color = {0.0f, 1.0f, 0.0f};
        light.range = 1.5f;
    }
    auto white = std::make_shared<Material>();
    white->baseColor = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        const char* name;
        float size;
    };
    for (const Case& c : {Case{"large", 1.0f}, Case{"small", 0.3f}}) {
        SCOPED_TRACE(c.name);
        MeshRenderer& box = Add(c.name, MakeBox(glm::vec3(c.size)), white, {0.0f, 0.0f, 5.0f});
        const glm::ivec4 unlit = At(Render(), 80, 45);
        GameObject& before = Create("before");
        before.transform().SetPosition({0.0f, 0.0f, 3.5f});
        auto& light = before.AddComponent<Light>();
        light.type = LightType::Point;
        light.color = {1.0f, 0.0f, 0.0f};
        light.range = 3.0f;
        const glm::ivec4 lit = At(Render(), 80, 45);
        EXPECT_GT(lit.r, unlit.r + 40) << unlit.r;
        EXPECT_EQ(lit.g, unlit.g);
        before.SetActive(false);
        box.gameObject().SetActive(false);
    }
}

TEST_F(SceneRendering, SkyFillsOnlyWhatNoMeshCovers) {
    Camera& camera = MakeCamera();
    camera.clearFlags = CameraClear::Skybox;
    auto material = std::make_shared<Material>();
    material->unlit = true;
    material->baseColor = {0.0f, 1.0f, 0.0f, 1.0f};
    Add("box", MakeBox(glm::vec3(1.0f)), material, {0.0f, 0.0f, 5.0f});
    // Without a sky the background is black, and the mesh is still drawn.
    std::vector<uint8_t> pixels = Render();
    EXPECT_EQ(At(pixels, 80, 45), glm::ivec4(0, 255, 0, 255));
    EXPECT_EQ(At(pixels, 2, 2), glm::ivec4(0, 0, 0, 255));
    RenderSettings::SetSkybox(std::make_shared<SkyMaterial>());
    pixels = Render();
    EXPECT_EQ(At(pixels, 80, 45), glm::ivec4(0, 255, 0, 255));
    EXPECT_NE(At(pixels, 2, 2), glm::ivec4(0, 0, 0, 255));
    EXPECT_NE(At(pixels, 2, 2), glm::ivec4(0, 255, 0, 255));
    RenderSettings::Reset();
}

TEST_F(SceneRendering, SkyTurnsWithItsRotation) {
    Camera& camera = MakeCamera();
    camera.clearFlags = CameraClear::Skybox;
    auto sky = std::make_shared<SkyMaterial>();
    sky->SetFloat("_SunAzimuth", 0.0f);
    sky->SetFloat("_SunElevation", 5.0f);
    RenderSettings::SetSkybox(sky);
    const std::vector<uint8_t> facingSun = Render();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    sky->SetFloat("_Rotation", 180.0f);
    const std::vector<uint8_t> turned = Render();
    // The sun ahead is the brightest thing in the first frame and gone in the second.
    const auto brightness = [&](const std::vector<uint8_t>& p) {
        const glm::ivec4 c = At(p, 80, 50);
        return c.r + c.g + c.b;
    };
    EXPECT_GT(brightness(facingSun), brightness(turned) + 60);
    // A whole turn more is the same sky.
    sky->SetFloat("_Rotation", 360.0f * 5.0f);
    EXPECT_EQ(Render(), facingSun);
    RenderSettings::Reset();
}

TEST_F(SceneRendering, DepthOfFieldBlursWhatIsOutOfFocus) {
    Camera& camera = MakeCamera();
    auto black = std::make_shared<Material>();
    black->unlit = true;
    black->baseColor = {0.0f, 0.0f, 0.0f, 1.0f};
    auto white = std::make_shared<Material>();
    white->unlit = true;
    // Far stripes, two pixels wide at this distance.
    auto stripe = MakeBox({1.0f, 20.0f, 0.1f});
    for (int i = -10; i <= 10; ++i) {
        Add("stripe", stripe, i % 2 == 0 ? black : white, {static_cast<float>(i), 0.0f, 40.0f});
    }
    const auto contrast = [&](const std::vector<uint8_t>& p) {
        int sum = 0;
        for (int x = 1; x < width; ++x) {
            sum += std::abs(At(p, x, 45).r - At(p, x - 1, 45).r);
        }
        return sum;
    };
    const int sharp = contrast(Render());
    auto& dof = camera.gameObject().AddComponent<DepthOfField>();
    dof.focusDistance = 40.0f;
    const int inFocus = contrast(Render());
    dof.focusDistance = 2.0f;
    dof.aperture = 1.0f;
    // A blur of up to 5 % of the target's height: 4.5 pixels here.
    dof.maxBlur = 0.05f;
    const int blurred = contrast(Render());
    EXPECT_GT(sharp, 1000) << inFocus << " " << blurred;
    EXPECT_NEAR(inFocus, sharp, sharp / 20);
    EXPECT_LT(blurred, sharp / 3);
}

TEST_F(SceneRendering, AWindowOfTheTargetsSizeShowsTheFrameAsTheTargetHasIt) {
    // Depth of field and a canvas: the frame that goes straight into the window must be the whole frame.
    Camera& camera = MakeCamera();
    auto& dof = camera.gameObject().AddComponent<DepthOfField>();
    dof.focusDistance = 2.0f;
    dof.aperture = 1.0f;
    dof.maxBlur = 0.05f;
    auto material = std::make_shared<Material>();
    material->baseColor = {0.9f, 0.5f, 0.1f, 1.0f};
    Add("far box", MakeBox(glm::vec3(2.0f)), material, {0.0f, 0.0f, 12.0f});
    AddGreenCornerImage({30.0f, 20.0f});
    const std::vector<uint8_t> target = Render();

    const std::vector<uint8_t> window = RenderIntoWindow();
    EXPECT_EQ(window, target);
    EXPECT_EQ(At(window, 5, 5), glm::ivec4(0, 255, 0, 255));
}

// A scene drawn at half size is scaled up to fill the target, with or without depth of field, offscreen
// and straight into a window of the target's size; the canvases over it keep the target's full size.
TEST_F(SceneRendering, AScaledDownSceneFillsTheTargetUnderFullSizeCanvases) {
    Camera& camera = MakeCamera();
    auto material = std::make_shared<Material>();
    material->unlit = true;
    material->baseColor = {1.0f, 0.5f, 0.0f, 1.0f};
    Add("box", MakeBox(glm::vec3(2.0f)), material, {0.0f, 0.0f, 6.0f});
    AddGreenCornerImage({1.0f, 1.0f});
    const auto boxPixels = [](const std::vector<uint8_t>& p) {
        int count = 0;
        for (size_t i = 0; i < p.size(); i += 4) {
            // More box than background (which has no red): the scaled picture's edges are blends.
            count += p[i] > 127 && p[i + 1] < 200 ? 1 : 0;
        }
        return count;
    };
    for (const bool withDepthOfField : {false, true}) {
        SCOPED_TRACE(withDepthOfField ? "with depth of field" : "without");
        if (withDepthOfField) {
            auto& dof = camera.gameObject().AddComponent<DepthOfField>();
            dof.focusDistance = 5.0f;
        }
        renderer->SetSceneScale(1.0f);
        const int full = boxPixels(Render());
        ASSERT_GT(full, 500);
        renderer->SetSceneScale(0.5f);
        std::vector<uint8_t> half = Render();
        int w = 0;
        int h = 0;
        EXPECT_EQ(renderer->ReadTarget(w, h).size(), half.size());
        EXPECT_EQ(glm::ivec2(w, h), glm::ivec2(width, height));
        EXPECT_NEAR(boxPixels(half), full, full / 10);
        // The one-pixel image in the corner stays one exact pixel: the canvases are not scaled.
        EXPECT_EQ(At(half, 0, 0), glm::ivec4(0, 255, 0, 255));
        EXPECT_NE(At(half, 1, 0), glm::ivec4(0, 255, 0, 255));

        const std::vector<uint8_t> window = RenderIntoWindow();
        EXPECT_NEAR(boxPixels(window), full, full / 10);
        EXPECT_EQ(At(window, 0, 0), glm::ivec4(0, 255, 0, 255));
    }
    renderer->SetSceneScale(0.0f);
    EXPECT_EQ(renderer->sceneScale(), Renderer::kMinSceneScale);
}

// A smaller scene fills only part of targets made at the full size: its blur must read nothing of what a
// larger frame left beyond that part.
TEST_F(SceneRendering, AScaledDownSceneReadsNothingOfAnEarlierLargerFrame) {
    Camera& camera = MakeCamera();
    auto& dof = camera.gameObject().AddComponent<DepthOfField>();
    dof.focusDistance = 1.0f;
    dof.aperture = 1.0f;
    dof.maxBlur = 0.05f;
    auto material = std::make_shared<Material>();
    material->unlit = true;
    material->baseColor = {1.0f, 1.0f, 1.0f, 1.0f};
    // A white wall filling the view, far and so blurred as widely as the blur goes.
    MeshRenderer& wall = Add("wall", MakeBox(glm::vec3(200.0f, 200.0f, 1.0f)), material, {0.0f, 0.0f, 40.0f});
    Render();
    wall.gameObject().SetActive(false);
    for (const float scale : {0.55f, 0.8f}) {
        SCOPED_TRACE(scale);
        renderer->SetSceneScale(scale);
        EXPECT_EQ(CountNot(Render(), kBackground), 0);
    }
}

TEST_F(SceneRendering, ParticlesAreDrawnAsDiscsFacingTheCamera) {
    MakeCamera();
    GameObject& object = Create("hitParticle");
    object.transform().SetPosition({0.0f, 0.0f, 5.0f});
    auto& particles = object.AddComponent<ParticleSystem>();
    particles.burstCount = 1;
    particles.speed = {0.0f, 0.0f};
    particles.startSize = particles.endSize = 1.0f;
    particles.startColor = particles.endColor = {1.0f, 1.0f, 0.0f, 1.0f};
    particles.Play();
    const std::vector<uint8_t> pixels = Render();
    const glm::ivec4 centre = At(pixels, 80, 45);
    EXPECT_EQ(centre, glm::ivec4(255, 255, 0, 255));
    // Soft and round: the corners of its square stay background.
    const int half = static_cast<int>(0.5f / (5.0f * std::tan(glm::radians(30.0f))) * 45.0f);
    EXPECT_EQ(At(pixels, 80 + half - 1, 45 + half - 1), kBackground);
}

TEST_F(SceneRendering, TargetFollowsTheRenderResolution) {
    MakeCamera();
    Render();
    EXPECT_EQ(width, 160);
    Screen::SetSize(96, 54);
    Render();
    EXPECT_EQ(width, 96);
    EXPECT_EQ(height, 54);
}

TEST_F(SceneRendering, ContextLossRebuildsEverythingAndTheFrameLooksTheSame) {
    MakeCamera();
    auto material = std::make_shared<Material>();
    material->baseColor = {0.2f, 0.9f, 0.3f, 1.0f};
    Add("sphere", MakeSphere(1.0f), material, {0.0f, 0.0f, 5.0f});
    GameObject& canvasObject = engine->activeScene()->CreateUIObject("canvas");
    canvasObject.AddComponent<Canvas>().FitToScreen();
    GameObject& imageObject = engine->activeScene()->CreateUIObject("image", &canvasObject.transform());
    auto& rt = static_cast<RectTransform&>(imageObject.transform());
    rt.SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
    rt.SetPivot({0.0f, 0.0f});
    rt.SetSizeDelta({20.0f, 20.0f});
    auto& image = imageObject.AddComponent<Image>();
    std::vector<uint8_t> checker(8 * 8 * 4);
    for (size_t i = 0; i < checker.size(); i += 4) {
        const size_t p = i / 4;
        const uint8_t v = ((p % 8) / 4 + (p / 8) / 4) % 2 != 0 ? 255 : 0;
        checker[i] = checker[i + 1] = checker[i + 2] = v;
        checker[i + 3] = 255;
    }
    image.SetSprite(Sprite::Create("checker", 8, 8, checker));
    const std::vector<uint8_t> before = Render();

    renderer->ContextLost();
    gl.DropContext();
    gl.MakeContext();
    ASSERT_TRUE(gl.ok());
    renderer->ContextRestored();
    ASSERT_TRUE(renderer->ready());
    EXPECT_EQ(Render(), before);
}

class UiRendering : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        GameObject& canvasObject = engine->activeScene()->CreateUIObject("canvas");
        canvasObject.AddComponent<Canvas>().FitToScreen();
        canvas = &canvasObject;
    }
    template <typename T>
    T& Element(const char* name, glm::vec2 position, glm::vec2 size) {
        GameObject& object = engine->activeScene()->CreateUIObject(name, &canvas->transform());
        auto& rt = static_cast<RectTransform&>(object.transform());
        rt.SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
        rt.SetPivot({0.0f, 0.0f});
        rt.SetAnchoredPosition(position);
        rt.SetSizeDelta(size);
        return object.AddComponent<T>();
    }
    GameObject* canvas = nullptr;
};

TEST_F(UiRendering, ImagesDrawInTheirRectanglesBackToFrontInOneBatch) {
    Element<Image>("left", {0.0f, 0.0f}, {80.0f, 90.0f}).SetColor({1.0f, 0.0f, 0.0f, 1.0f});
    Element<Image>("over", {40.0f, 0.0f}, {20.0f, 10.0f}).SetColor({0.0f, 1.0f, 0.0f, 0.5f});
    const std::vector<uint8_t> pixels = Render();
    EXPECT_EQ(At(pixels, 10, 80), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(At(pixels, 120, 40), glm::ivec4(0, 0, 0, 255));
    // Half green over red, on the image's rows only (the canvas's y grows upwards).
    const glm::ivec4 mixed = At(pixels, 50, 5);
    EXPECT_NEAR(mixed.r, 128, 2);
    EXPECT_NEAR(mixed.g, 128, 2);
    EXPECT_EQ(At(pixels, 50, 15), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().uiQuads, 2);
}

TEST_F(UiRendering, SpritesKeepTheirOrientationAndSlicedBordersKeepTheirSize) {
    // A 4 × 4 sprite whose bottom row is red and the rest white, with a one-pixel border.
    std::vector<uint8_t> rgba(4 * 4 * 4, 255);
    for (int x = 0; x < 4; ++x) {
        rgba[static_cast<size_t>(x) * 4 + 1] = 0;
        rgba[static_cast<size_t>(x) * 4 + 2] = 0;
    }
    auto sprite = Sprite::Create("frame", 4, 4, rgba, SpriteBorder{1, 1, 1, 1});
    auto& image = Element<Image>("panel", {10.0f, 10.0f}, {100.0f, 60.0f});
    image.SetSprite(sprite);
    image.SetType(ImageType::Sliced);
    const std::vector<uint8_t> pixels = Render();
    // The red bottom border is one pixel high however tall the panel is; the middle stretches white.
    EXPECT_EQ(At(pixels, 60, 10), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(At(pixels, 60, 40), glm::ivec4(255, 255, 255, 255));
    EXPECT_EQ(At(pixels, 60, 68), glm::ivec4(255, 255, 255, 255));
}

TEST_F(UiRendering, TextIsDrawnInsideItsRectangleInItsColour) {
    if (!std::filesystem::exists(AssetDir() / "fonts" / "DejaVuSans.ttf")) {
        GTEST_SKIP() << "no fonts in " << (AssetDir() / "fonts");
    }
    auto& text = Element<Text>("levelText", {20.0f, 30.0f}, {120.0f, 30.0f});
    text.SetText("LEVEL 15");
    text.SetFontSize(20);
    text.SetColor({1.0f, 1.0f, 0.0f, 1.0f});
    text.SetAlignment(TextAnchor::MiddleCenter);
    const std::vector<uint8_t> pixels = Render();
    int inked = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const glm::ivec4 c = At(pixels, x, y);
            if (c.r > 0) {
                ++inked;
                EXPECT_TRUE(x >= 20 && x < 140 && y >= 28 && y < 62) << x << "," << y;
                EXPECT_EQ(c.b, 0);
            }
        }
    }
    EXPECT_GT(inked, 100);
    // Centred: as much ink left of the middle as right of it, near enough.
    int left = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 80; ++x) {
            left += At(pixels, x, y).r > 0 ? 1 : 0;
        }
    }
    EXPECT_NEAR(left, inked / 2, inked / 6);
}

TEST_F(UiRendering, LongTextWrapsAtSpacesWithinItsWidth) {
    if (!std::filesystem::exists(AssetDir() / "fonts" / "DejaVuSans.ttf")) {
        GTEST_SKIP() << "no fonts in " << (AssetDir() / "fonts");
    }
    auto& text = Element<Text>("howTo", {10.0f, 0.0f}, {70.0f, 90.0f});
    text.SetText("tap wine to drink and water to smash");
    text.SetFontSize(12);
    const std::vector<uint8_t> pixels = Render();
    int rows = 0;
    bool inRow = false;
    for (int y = height - 1; y >= 0; --y) {
        bool ink = false;
        for (int x = 0; x < width; ++x) {
            if (At(pixels, x, y).r > 0) {
                ink = true;
                EXPECT_LT(x, 82);
            }
        }
        rows += ink && !inRow ? 1 : 0;
        inRow = ink;
    }
    EXPECT_GE(rows, 3);
}

// The renderer keeps a text's layout between frames: whatever changes after a text was drawn, it is then
// drawn exactly as a text made with the new settings would be.
TEST_F(UiRendering, AChangedTextIsDrawnAsANewTextWithTheSameSettings) {
    if (!std::filesystem::exists(AssetDir() / "fonts" / "DejaVuSans.ttf")) {
        GTEST_SKIP() << "no fonts in " << (AssetDir() / "fonts");
    }
    const auto rectOf = [](Text& t) -> RectTransform& { return static_cast<RectTransform&>(t.transform()); };
    struct Case {
        const char* what;
        std::function<void(Text&)> change;
    };
    const Case cases[] = {
        {"the string", [](Text& t) { t.SetText("SCORE: 51"); }},
        {"the font size", [](Text& t) { t.SetFontSize(13); }},
        {"bold", [](Text& t) { t.SetBold(true); }},
        {"the font", [](Text& t) { t.SetFont("display"); }},
        {"the alignment", [](Text& t) { t.SetAlignment(TextAnchor::LowerRight); }},
        {"a narrower rectangle, which wraps it",
         [&](Text& t) {
             rectOf(t).SetSizeDelta({60.0f, 60.0f});
         }},
        {"the pivot, which moves its rectangle",
         [&](Text& t) {
             rectOf(t).SetPivot({0.5f, 0.5f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto make = [&] {
            auto& text = Element<Text>("scoreText", {10.0f, 10.0f}, {130.0f, 60.0f});
            text.SetText("SCORE: 50 OF 60");
            text.SetFontSize(16);
            text.SetColor({1.0f, 1.0f, 1.0f, 1.0f});
            return &text;
        };
        Text* shown = make();
        const std::vector<uint8_t> before = Render();
        c.change(*shown);
        const std::vector<uint8_t> changed = Render();
        EXPECT_NE(changed, before);
        shown->gameObject().SetActive(false);
        Text* fresh = make();
        c.change(*fresh);
        EXPECT_EQ(Render(), changed);
        fresh->gameObject().SetActive(false);
    }
}

TEST_F(UiRendering, WindowGetsTheTargetScaledAndCentredWithBars) {
    Element<Image>("all", {0.0f, 0.0f}, {160.0f, 90.0f}).SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    // A 320 × 180 drawable shown as a wider 320 × 100: the 16:9 target gets bars left and right.
    renderer->RenderFrame(320, 100);
    std::vector<uint8_t> window(320 * 100 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, 320, 100, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    const auto at = [&](int x, int y) { return window[(static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4]; };
    const int barWidth = (320 - 178) / 2;
    EXPECT_EQ(at(barWidth / 2, 50), 0);
    EXPECT_EQ(at(160, 50), 255);
    EXPECT_EQ(at(320 - barWidth / 2, 50), 0);
}

} // namespace
} // namespace bl::test
