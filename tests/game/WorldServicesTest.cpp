// Two client worlds in one process: a component reaches the services of its own world whichever world
// is current, and the other client's component reaches the other client's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/accounts/StoredKeys.h"
#include "game/player/FPScontroller.h"
#include "game/player/FPSinput.h"
#include "game/player/RagdollController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/gui/TextMetrics.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkClient.h"
#include "platform/physics/Physics.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/web/Application.h"
#include "platform/web/WebClient.h"

namespace sk {
namespace {

// What a component sees of its world's services, read in one go.
struct Seen {
    bool space = false;
    bool wallAhead = false;
    int width = 0;
    int level = 0;
    float touchVertical = 0;
};

class ServiceProbe : public Component {
public:
    SK_COMPONENT(ServiceProbe)
    static inline WorldStatic<Ref<ServiceProbe>> instance;
    void Awake() override { instance.in(world()) = Ref<ServiceProbe>(this); }

    Seen throughOwnWorld() const {
        return {input().key("space"), physics().raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 20.0f),
                display().width(), prefs().getInt("Level"), input().touchAxis("Vertical")};
    }
};

class TwoClients : public ::testing::Test {
protected:
    void SetUp() override {
        // Client A: space and shift held, the stick pushed forward, a wall 5 m ahead, an 800-pixel
        // screen, level 7.
        a.system<Input>().scripted().press("space");
        a.system<Input>().scripted().press("left shift");
        a.system<Input>().scripted().setAxis("Vertical", 1.0f);
        a.createObject("wall")->AddComponent<BoxCollider>()->transform()->setPosition(Vector3(0, 0, 5));
        a.system<Display>().setResolution(800, 600, false);
        a.system<PlayerPrefs>().setInt("Level", 7);
        probe = a.createObject("probe")->AddComponent<ServiceProbe>();
        // Client B: nothing held, no wall, the default screen, level 3.
        b.system<PlayerPrefs>().setInt("Level", 3);
        probeB = b.createObject("probe")->AddComponent<ServiceProbe>();
        a.step(0.02f);
        b.step(0.02f);
    }

    static World::Options named(const char* name) {
        World::Options o;
        o.name = name;
        return o;
    }
    World a{named("A")};
    World b{named("B")};
    ServiceProbe* probe = nullptr;
    ServiceProbe* probeB = nullptr;
};

TEST_F(TwoClients, AComponentReadsItsOwnWorldsServicesWhileAnotherWorldIsCurrent) {
    struct Case {
        const char* what;
        std::function<bool(const Seen&)> same;
    };
    const std::vector<Case> cases = {
        {"input", [](const Seen& s) { return s.space; }},
        {"physics", [](const Seen& s) { return s.wallAhead; }},
        {"display", [](const Seen& s) { return s.width == 800; }},
        {"prefs", [](const Seen& s) { return s.level == 7; }},
        {"touch input", [](const Seen& s) { return s.touchVertical > 0.5f; }},
    };
    for (World* current : {&a, &b}) {
        World::Scope scope(*current);
        const Seen own = probe->throughOwnWorld();
        const Seen other = probeB->throughOwnWorld();
        for (const Case& c : cases) {
            EXPECT_TRUE(c.same(own)) << c.what << " through the component, with " << current->name()
                                     << " current";
            EXPECT_FALSE(c.same(other))
                << c.what << " through B's component is B's, with " << current->name() << " current";
        }
    }
}

TEST_F(TwoClients, EveryServiceAccessorIsThatOfTheComponentsWorld) {
    World::Scope scope(b);
    EXPECT_EQ(&probe->world(), &a);
    EXPECT_EQ(&probe->input(), &a.system<Input>());
    EXPECT_EQ(&probe->physics(), &a.system<Physics>());
    EXPECT_EQ(&probe->display(), &a.system<Display>());
    EXPECT_EQ(&probe->prefs(), &a.system<PlayerPrefs>());
    EXPECT_EQ(&probe->network(), &a.system<NetworkClient>());
    EXPECT_EQ(&probe->web(), &a.system<WebClient>());
    EXPECT_EQ(&probe->application(), &a.system<Application>());
    EXPECT_EQ(&probe->audio(), &a.system<AudioSystem>());
    EXPECT_NE(&probe->input(), &b.system<Input>());
    // A per-world static read through the component's world is A's, never the current world's.
    EXPECT_EQ(ServiceProbe::instance.in(probe->world()).get(), probe);
    EXPECT_NE(ServiceProbe::instance.in(b).get(), probe);
}

TEST_F(TwoClients, ShippedComponentsActOnTheirOwnClient) {
    // The movement input of client A's character, sampled while client B's world is current.
    GameObject* body = a.createObject("body");
    body->AddComponent<CharacterController>();
    auto* motor = body->AddComponent<FPScontroller>();
    auto* sampler = body->AddComponent<FPSinput>();
    a.step(0.02f);
    {
        World::Scope scope(b);
        sampler->LateUpdate();
    }
    EXPECT_TRUE(motor->inputRun) << "A holds shift; B holds nothing";
    EXPECT_GT(Vec3::Magnitude(motor->inputMoveDirection), 0.5f) << "A's stick is forward; B's at rest";

    // A ragdoll's death is counted in its own client's store and per-world count.
    a.system<PlayerPrefs>().setInt(StoredKeys::Deaths, 4);
    b.system<PlayerPrefs>().setInt(StoredKeys::Deaths, 10);
    GameObject* corpse = a.createObject("corpse");
    auto* ragdoll = corpse->AddComponent<RagdollController>();
    ragdoll->gui = true;  // the local player's corpse, with its death view
    ragdoll->cam = a.createObject("death view");
    {
        World::Scope scope(b);
        ragdoll->Start();
    }
    EXPECT_EQ(a.system<PlayerPrefs>().getInt(StoredKeys::Deaths), 5);
    EXPECT_EQ(b.system<PlayerPrefs>().getInt(StoredKeys::Deaths), 10);
    EXPECT_EQ(RagdollController::Deaths.in(a), 4);
    EXPECT_EQ(RagdollController::Deaths.in(b), 0);
}

TEST_F(TwoClients, ImmediateModeDrawingGoesToTheWorldWhosePassRuns) {
    class Drawer : public Component {
    public:
        World* other = nullptr;
        void OnGUI() override {
            World::Scope scope(*other);  // something in the pass makes another client's world current
            GUI::Label(Rect(10, 10, 200, 20), GUIContent::Literal("drawn by A"));
        }
    };
    a.createObject("drawer")->AddComponent<Drawer>()->other = &b;
    a.step(0.02f);
    b.step(0.02f);
    EXPECT_NE(a.system<Gui>().displayList().find("drawn by A"), nullptr);
    EXPECT_EQ(b.system<Gui>().displayList().find("drawn by A"), nullptr);
}

// A font whose every character is one em wide (the headless measure takes 0.55 em).
class WideFont : public FontMeasure {
public:
    float widthEm(std::string_view line) const override { return static_cast<float>(line.size()); }
    float lineHeightEm() const override { return 2; }
};

TEST_F(TwoClients, TextIsMeasuredWithTheFontOfTheWorldWhosePassRunsOrWhichIsStepped) {
    class Measurer : public Component {
    public:
        World* other = nullptr;
        Vector2 inUpdate, inPass;
        void Update() override { inUpdate = GUIStyle().CalcSize(GUIContent::Literal("abcd")); }
        void OnGUI() override {
            World::Scope scope(*other);  // something in the pass makes another client's world current
            inPass = GUIStyle().CalcSize(GUIContent::Literal("abcd"));
        }
    };
    a.system<TextMetrics>().install(std::make_shared<WideFont>());
    auto* m = a.createObject("measurer")->AddComponent<Measurer>();
    m->other = &b;
    {
        World::Scope scope(b);  // the caller's world is current when A is stepped
        a.step(0.02f);
    }
    // A default style has no padding: the size is the text's, 4 characters on one line.
    const float size = static_cast<float>(GUIStyle().effectiveFontSize());
    const Vector2 wide(std::ceil(4 * size), std::ceil(2 * size));
    const Vector2 headless(std::ceil(4 * 0.55f * size), std::ceil(1.3f * size));
    EXPECT_NE(wide, headless);
    EXPECT_EQ(m->inPass, wide) << "measured in A's pass with B current: A's font";
    EXPECT_EQ(m->inUpdate, wide) << "measured in A's Update: A's font";
    EXPECT_EQ(GUIStyle().CalcSize(GUIContent::Literal("abcd")), headless) << "outside any world: headless";
}

}  // namespace
}  // namespace sk
