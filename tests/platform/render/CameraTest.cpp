// Camera: projection, pick rays, the view-bounds test and which camera a world is seen through.
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Camera.h"

namespace sk {
namespace {

// Checks a camera by projecting world points to pixels, casting rays back from pixels, testing
// boxes against the view and choosing among several cameras. The fixture gives the world one
// camera, turned about two axes and away from the origin, which some tests reset to a plain pose
// for easier numbers. Expected pixels assume a 1280 x 720 display until resize changes it.
// Resizing begins a new frame after setting the size, and the camera must follow at once, without
// a world step.
struct CameraTest : ::testing::Test {
    World w;
    World::Scope scope{w};
    Camera* cam = nullptr;
    void SetUp() override {
        GameObject* o = w.createObject("Eye");
        o->transform()->setPosition({2, 1.5f, -3});
        o->transform()->setRotation(Quat::Euler({10, 30, 0}));
        cam = o->AddComponent<Camera>();
    }
    void resize(int width, int height) {
        w.system<Display>().setResolution(width, height, false);
        w.system<Display>().beginFrame();
    }
};

TEST_F(CameraTest, APointStraightAheadLandsMidScreenAtItsDistance) {
    const Vector3 ahead = cam->transform()->position() + cam->transform()->forward() * 7.0f;
    const Vector3 p = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(p.x, 640, 1e-2);
    EXPECT_NEAR(p.y, 360, 1e-2);
    // The third component is the depth in world units, not a normalised value, and it turns
    // negative behind the camera.
    EXPECT_NEAR(p.z, 7, 1e-4);
    EXPECT_LT(cam->WorldToScreenPoint(cam->transform()->position() - cam->transform()->forward()).z, 0);
    // Right and up in the world are right and up on the screen (pixels from the bottom-left corner).
    const Vector3 r = cam->WorldToScreenPoint(ahead + cam->transform()->right());
    const Vector3 u = cam->WorldToScreenPoint(ahead + cam->transform()->up());
    EXPECT_GT(r.x, 640);
    EXPECT_NEAR(r.y, 360, 1e-2);
    EXPECT_GT(u.y, 360);
}

TEST_F(CameraTest, ScreenPointsAndRaysAreInverses) {
    for (Vector2 px : {Vector2(0, 0), Vector2(1280, 720), Vector2(100, 600), Vector2(640, 360)}) {
        // The first pass uses 1280 x 720, the second 800 x 600 with the point scaled to match:
        // (100, 600) becomes (62.5, 500).
        for (int size : {0, 1}) {
            if (size) resize(800, 600);
            const Vector2 at = size ? px * Vector2(800.0f / 1280, 600.0f / 720) : px;
            const Ray ray = cam->ScreenPointToRay(at);
            EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5);
            // Rays start at the camera itself, not on the near plane.
            EXPECT_EQ(ray.origin, cam->transform()->position());
            const Vector3 back = cam->WorldToScreenPoint(ray.GetPoint(25));
            EXPECT_NEAR(back.x, at.x, 0.05f) << at.x << "," << at.y;
            EXPECT_NEAR(back.y, at.y, 0.05f);
        }
        // Restores the size that the next point's first pass relies on.
        resize(1280, 720);
    }
}

TEST_F(CameraTest, TheAspectFollowsTheDisplay) {
    EXPECT_NEAR(cam->aspect(), 1280.0f / 720, 1e-5);
    resize(600, 600);
    EXPECT_NEAR(cam->aspect(), 1.0f, 1e-5);
    // Square screen: the horizontal field of view equals the vertical one.
    cam->transform()->setRotation(Quaternion(1, 0, 0, 0));
    // Half the vertical view angle is 30°, so 10 units ahead the view reaches tan 30° * 10 = 5.77
    // to the side. On a square screen that point falls on the right edge, x = 600.
    const Vector3 edge = cam->transform()->position() + Vector3(std::tan(30 * Mathf::Deg2Rad) * 10, 0, 10);
    EXPECT_NEAR(cam->WorldToScreenPoint(edge).x, 600, 0.05f);
}

TEST_F(CameraTest, BoundsOutsideTheViewAreLeftOut) {
    cam->transform()->setPosition({0, 0, 0});
    cam->transform()->setRotation(Quaternion(1, 0, 0, 0));
    // At z = 10 the view is about 5.77 * 1280 / 720 = 10.3 wide to each side, so the box at x = 12
    // reaches in and the one at 30 does not. The box around the camera has all its corners outside
    // the view, so testing corners alone would miss it.
    struct Case {
        const char* what;
        Bounds box;
        bool inView;
    } cases[] = {
        {"ahead", {{0, 0, 10}, {0.5f, 0.5f, 0.5f}}, true},
        {"behind", {{0, 0, -10}, {0.5f, 0.5f, 0.5f}}, false},
        {"past the far plane", {{0, 0, 1200}, {1, 1, 1}}, false},
        {"wide to the side", {{30, 0, 10}, {1, 1, 1}}, false},
        {"straddling the side plane", {{12, 0, 10}, {4, 1, 1}}, true},
        {"around the camera", {{0, 0, 0}, {50, 50, 50}}, true},
        {"nearer than the near plane", {{0, 0, 0.1f}, {0.05f, 0.05f, 0.05f}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam->InView(c.box), c.inView) << c.what;
}

TEST_F(CameraTest, TheWorldIsSeenThroughTheMainCameraElseAnyEnabledOne) {
    EXPECT_EQ(Camera::main(w), cam) << "the only camera";
    GameObject* tagged = w.createObject("Main");
    tagged->tag = "MainCamera";
    Camera* main = tagged->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(w), main);
    main->setEnabled(false);
    EXPECT_EQ(Camera::main(w), cam);
    main->setEnabled(true);
    // Here the component stays enabled and only its object is inactive, which must rule it out
    // just the same.
    tagged->SetActive(false);
    EXPECT_EQ(Camera::main(w), cam);
    cam->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(w), nullptr);
}

}  // namespace
}  // namespace sk
