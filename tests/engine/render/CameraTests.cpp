/*
 * Checks the numbers the camera code hands on: view and projection matrices, the choice of main
 * camera, trace records, depth-of-field blur and the letterbox mapping between window and target.
 * The camera tests build objects in the engine fixture, because Camera reads its transform and is
 * found through its object's tag and active state. DepthOfField's blur and the letterbox functions
 * are tried directly, without an engine. The letterbox tests form a chain: FitTarget places the
 * picture in the window, and WindowToTarget uses that rectangle to turn window positions back into
 * target pixels.
 */
#include "RenderTestSupport.h"

#include "engine/core/Trace.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraTrace.h"
#include "engine/render/DepthOfField.h"
#include "engine/render/Letterbox.h"

namespace bl::test {
namespace {

class CameraTest : public RenderEngineTest {};

TEST_F(CameraTest, ViewLooksAlongTheTransformsForwardFromItsPosition) {
    GameObject& object = Create("camera");
    object.transform().SetPosition({9.5f, 1.6f, 62.0f});
    // The half turn makes forward point along -z, so the point at z = 52 is 62 - 52 = 10 units
    // ahead.
    object.transform().SetEulerAngles({0.0f, 180.0f, 0.0f});
    auto& camera = object.AddComponent<Camera>();
    const glm::mat4 view = camera.ViewMatrix();
    EXPECT_NEAR(glm::length(glm::vec3(view * glm::vec4(9.5f, 1.6f, 62.0f, 1.0f))), 0.0f, 1e-5f);
    // A point ahead of the camera lies on +z in view space, one to its right on +x.
    const glm::vec3 ahead = view * glm::vec4(9.5f, 1.6f, 52.0f, 1.0f);
    EXPECT_NEAR(ahead.z, 10.0f, 1e-4f);
    const glm::vec3 right = view * glm::vec4(glm::vec3(9.5f, 1.6f, 62.0f) + object.transform().right(), 1.0f);
    EXPECT_NEAR(right.x, 1.0f, 1e-5f);
}

TEST_F(CameraTest, ProjectionCoversTheFieldOfViewVertically) {
    auto& camera = Create("camera").AddComponent<Camera>();
    camera.fieldOfView = 32.5f;
    const glm::mat4 projection = camera.ProjectionMatrix(16.0f / 9.0f);
    // A point at the top edge of the view (half the field of view above the axis) lands on y = 1.
    const float z = 10.0f;
    const float top = z * std::tan(glm::radians(32.5f * 0.5f));
    const glm::vec4 clip = projection * glm::vec4(0.0f, top, z, 1.0f);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-5f);
    // The horizontal half-width is the vertical one times the aspect, so the field of view stays
    // vertical and a wider target shows more at the sides.
    const glm::vec4 side = projection * glm::vec4(top * 16.0f / 9.0f, 0.0f, z, 1.0f);
    EXPECT_NEAR(side.x / side.w, 1.0f, 1e-5f);
    // Depth runs from -1 at the near plane to 1 at the far plane.
    const glm::vec4 nearPoint = projection * glm::vec4(0.0f, 0.0f, camera.nearClipPlane, 1.0f);
    const glm::vec4 farPoint = projection * glm::vec4(0.0f, 0.0f, camera.farClipPlane, 1.0f);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-4f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
}

TEST_F(CameraTest, MainIsTheActiveCameraTaggedMainCamera) {
    GameObject& book = Create("bookCamera");
    book.AddComponent<Camera>();
    GameObject& main = Create("mainCamera");
    main.SetTag("MainCamera");
    auto& mainCamera = main.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), &mainCamera);
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    main.SetActive(false);
    // The untagged book camera is still active here, so main does not fall back to just any
    // camera.
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
    // Made active again so that the null after Destroy comes from the destruction and not from the
    // inactive state. The frame in between lets a deferred removal take place.
    main.SetActive(true);
    engine->Destroy(main);
    Frames(1);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, TraceRecordCarriesViewPositionFovAndFocus) {
    GameObject& object = Create("mainCamera");
    object.transform().SetPosition({9.5f, 1.6f, 4.0f});
    auto& camera = object.AddComponent<Camera>();
    camera.fieldOfView = 32.5f;
    auto& dof = object.AddComponent<DepthOfField>();
    dof.focusDistance = 6.75f;
    std::vector<std::pair<std::string, nlohmann::json>> records;
    Trace::Sink sink = [&](std::string_view type, nlohmann::json fields) { records.emplace_back(type, fields); };
    EmitCameraTrace("game", camera, &dof); // no sink: nothing
    // SetSink is given the address of a local, so the sink has to be cleared before the test
    // returns. That is done ahead of the ASSERT, which leaves the function when it fails.
    Trace::SetSink(&sink);
    EmitCameraTrace("game", camera, &dof);
    EmitCameraTrace("book", camera, nullptr);
    Trace::SetSink(nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, "camera");
    EXPECT_EQ(records[0].second["view"], "game");
    // Exact comparison works because both sides widen the same floats to double; a position
    // rounded for the trace would not match.
    EXPECT_EQ(records[0].second["position"], nlohmann::json({9.5f, 1.6f, 4.0f}));
    EXPECT_EQ(records[0].second["fov"], 32.5f);
    EXPECT_EQ(records[0].second["focus"], 6.75f);
    EXPECT_TRUE(records[1].second["focus"].is_null());
}

// The sign tells the side: negative nearer than the focus distance, positive beyond it. More blur
// in front therefore means a smaller value, which is why 5 must compare below 6.
TEST(DepthOfField, BlurIsZeroAtTheFocusDistanceGrowsAwayFromItAndIsLimited) {
    DepthOfField dof;
    dof.focusDistance = 6.75f;
    EXPECT_NEAR(dof.BlurRadius(6.75f), 0.0f, 1e-7f);
    EXPECT_LT(dof.BlurRadius(3.0f), 0.0f);
    EXPECT_GT(dof.BlurRadius(20.0f), 0.0f);
    EXPECT_LT(dof.BlurRadius(10.0f), dof.BlurRadius(40.0f));
    EXPECT_LT(dof.BlurRadius(5.0f), dof.BlurRadius(6.0f));
    EXPECT_EQ(dof.BlurRadius(0.01f), -dof.maxBlur);
    dof.aperture = 0.5f;
    EXPECT_EQ(dof.BlurRadius(1e6f), dof.maxBlur);
    // Degenerate settings still give a finite answer.
    dof.focusDistance = 0.0f;
    // With distance, focus, aperture and focal length all 0, a plain division by one of them would
    // give infinity or NaN.
    dof.aperture = 0.0f;
    dof.focalLength = 0.0f;
    EXPECT_TRUE(std::isfinite(dof.BlurRadius(0.0f)));
}

TEST(Letterbox, FitsTheTargetCentredAtItsAspect) {
    struct Case {
        int tw, th, ww, wh;
        PixelRect expected;
    } cases[] = {
        {1280, 720, 1280, 720, {0, 0, 1280, 720}},    // same size
        {1280, 720, 2560, 1440, {0, 0, 2560, 1440}},  // high-DPI drawable, twice the size
        {1280, 720, 2400, 1080, {240, 0, 1920, 1080}}, // wider window: bars at the sides
        {1920, 1080, 1024, 768, {0, 96, 1024, 576}},   // taller window: bars above and below
        {1280, 720, 0, 720, {0, 0, 0, 0}},
        {0, 720, 1280, 720, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The smaller of the two window-to-target ratios sets the scale. For 1280 × 720 in 2400 ×
        // 1080 they are 1.875 and 1.5, so the picture is 1920 × 1080 and (2400 - 1920) / 2 = 240
        // is left on each side. A zero size gives an empty rectangle.
        const PixelRect r = FitTarget(c.tw, c.th, c.ww, c.wh);
        EXPECT_EQ(r.x, c.expected.x) << c.tw << "x" << c.th << " in " << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(Letterbox, WindowPixelsMapToTargetPixelsWithYUp) {
    // 1280 × 720 shown in a 2400 × 1080 window: 1.5× with 240-pixel bars on the left and right.
    const PixelRect fitted = FitTarget(1280, 720, 2400, 1080);
    const glm::vec2 topLeft = WindowToTarget({240.0f, 0.0f}, fitted, 1280, 720, 1080);
    EXPECT_EQ(topLeft, glm::vec2(0.0f, 720.0f));
    // x is (1200 - 240) / 1.5 = 640. Window y counts down from the top, so it is flipped with the
    // window height: (1080 - 540) / 1.5 = 360.
    const glm::vec2 centre = WindowToTarget({1200.0f, 540.0f}, fitted, 1280, 720, 1080);
    EXPECT_EQ(centre, glm::vec2(640.0f, 360.0f));
    // Positions in a bar are not clamped: (100 - 240) / 1.5 is about -93, so a caller can tell
    // that the point lies outside the picture.
    const glm::vec2 inBar = WindowToTarget({100.0f, 540.0f}, fitted, 1280, 720, 1080);
    EXPECT_LT(inBar.x, 0.0f);
}

} // namespace
} // namespace bl::test
