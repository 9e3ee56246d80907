// The frame order, component lifecycle, deferred destruction, weak references and per-world statics.
#include <gtest/gtest.h>

#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/core/WorldStatic.h"
#include "support/WorldStepper.h"

namespace sk {
namespace {

// Records every callback into a shared journal.
struct Journal {
    std::vector<std::string> lines;
    std::string joined() const {
        std::string s;
        for (auto& l : lines)
            s += (s.empty() ? "" : " ") + l;
        return s;
    }
};

class Recorder : public Component {
public:
    Journal* journal = nullptr;
    std::string id = "r";
    void rec(const char* what) {
        if (journal) journal->lines.push_back(id + "." + what);
    }
    void Awake() override { rec("Awake"); }
    void OnEnable() override { rec("OnEnable"); }
    void Start() override { rec("Start"); }
    void FixedUpdate() override { rec("Fixed"); }
    void Update() override { rec("Update"); }
    void LateUpdate() override { rec("Late"); }
    void OnGUI() override { rec("GUI"); }
    void OnDisable() override { rec("OnDisable"); }
    void OnDestroy() override { rec("OnDestroy"); }
};

// A system that notes its hooks in the same journal.
struct JournalSystem : WorldSystem {
    explicit JournalSystem(World&) {}
    Journal* journal = nullptr;
    void rec(const char* w) {
        if (journal) journal->lines.push_back(w);
    }
    void beginFrame() override { rec("[begin]"); }
    void fixedStep(float) override { rec("[physics]"); }
    void beforeUpdate() override { rec("[net-in]"); }
    void beginGUI() override { rec("[gui-begin]"); }
    void endGUI() override { rec("[gui-end]"); }
    void endFrame() override { rec("[net-out]"); }
};

class SequenceProbe : public Component {
public:
    Journal* journal = nullptr;
    void Start() override {
        startSequence([](SequenceProbe* self) -> Sequence {
            while (true) {
                co_await nextFrame();
                self->journal->lines.push_back("seq");
            }
        }(this));
    }
};

TEST(FrameOrder, OneFrameRunsEveryPhaseInOrder) {
    Journal j;  // outlives the world, whose teardown still records
    World w;
    w.system<JournalSystem>().journal = &j;
    GameObject* o = w.createObject("a");
    auto* r = o->AddComponent<Recorder>();
    r->journal = &j;
    EXPECT_EQ(j.joined(), "");  // Awake runs when the recorder has a journal... it was added first
    j.lines.clear();
    o->AddComponent<SequenceProbe>()->journal = &j;
    w.step(0.02f);  // exactly one fixed step
    w.step(0.02f);
    EXPECT_EQ(
        j.joined(),
        "[begin] r.Start r.Fixed [physics] [net-in] r.Update r.Late [gui-begin] r.GUI [gui-end] [net-out] "
        "[begin] r.Fixed [physics] [net-in] r.Update seq r.Late [gui-begin] r.GUI [gui-end] [net-out]");
}

TEST(FrameOrder, FixedStepsFollowTheAccumulatorWithACap) {
    Journal j;
    World w({.name = "w", .seed = 1, .content = nullptr, .maxFixedStepsPerFrame = 4});
    auto* r = w.createObject("a")->AddComponent<Recorder>();
    r->journal = &j;
    auto fixedCount = [&] { return std::count(j.lines.begin(), j.lines.end(), "r.Fixed"); };
    w.step(0.01f);
    EXPECT_EQ(fixedCount(), 0);
    w.step(0.01f);
    EXPECT_EQ(fixedCount(), 1);
    w.step(0.05f);  // 2.5 steps: 2 now, the half carried
    EXPECT_EQ(fixedCount(), 3);
    w.step(0.01f);
    EXPECT_EQ(fixedCount(), 4);
    w.step(10.0f);  // a stall is capped, not replayed
    EXPECT_EQ(fixedCount(), 8);
    w.time().timeScale = 0;
    w.step(0.5f);
    EXPECT_EQ(fixedCount(), 8);
    EXPECT_EQ(w.time().deltaTime, 0.0f);
}

TEST(FrameOrder, AFinerPhysicsStepGetsAsManyMoreStepsAndLosesNoTime) {
    // Slow motion: half speed with a step of 0.005 s. A 0.1 s frame is 0.05 s of game time, ten
    // steps, more than the four a 0.02 s step would be allowed.
    Journal j;
    World w({.name = "w", .seed = 1, .content = nullptr, .maxFixedStepsPerFrame = 4});
    auto* r = w.createObject("a")->AddComponent<Recorder>();
    r->journal = &j;
    w.time().timeScale = 0.5f;
    w.time().fixedDeltaTime = 0.005f;
    w.step(0.1f);
    EXPECT_EQ(std::count(j.lines.begin(), j.lines.end(), "r.Fixed"), 10);
    EXPECT_NEAR(w.time().fixedTime, 0.05, 1e-9);
}

TEST(Lifecycle, AwakeAtCreationStartBeforeFirstUpdateEvenWhenAddedDuringUpdate) {
    Journal j;  // outlives the world, whose teardown still records
    World w;
    struct Spawner : Component {
        Journal* j;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            auto* r = gameObject()->AddComponent<Recorder>();
            r->journal = j;
            r->id = "late";
            r->Awake();  // the journal was not set when Awake ran; record it by hand
        }
    };
    auto* s = w.createObject("a")->AddComponent<Spawner>();
    s->j = &j;
    w.step(0.01f);
    // Added during Update: awake now, started and updated only in the next frame's walk.
    EXPECT_EQ(j.joined(), "late.Awake");
    w.step(0.01f);
    EXPECT_EQ(j.joined(), "late.Awake late.Start late.Fixed late.Update late.Late late.GUI");
}

TEST(Lifecycle, InactiveObjectsWaitForAwakeAndToggleEnable) {
    Journal j;  // outlives the world, whose teardown still records
    World w;
    GameObject* parent = w.createObject("parent");
    parent->SetActive(false);
    GameObject* child = w.createObject("child", parent->transform());
    auto* r = child->AddComponent<Recorder>();
    r->journal = &j;
    w.step(0.02f);
    EXPECT_EQ(j.joined(), "");
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(j.joined(), "r.Awake r.OnEnable");
    j.lines.clear();
    r->setEnabled(false);
    w.step(0.02f);
    r->setEnabled(true);
    EXPECT_EQ(j.joined(), "r.OnDisable r.OnEnable");
}

TEST(Destruction, DeferredToTheEndOfTheFrameAndNeverBreaksTheWalk) {
    Journal j;  // outlives the world, whose teardown still records
    World w;
    std::vector<GameObject*> objs;
    for (int i = 0; i < 4; ++i) {
        GameObject* o = w.createObject(str("o", i));  // not "o" + ...: GCC 12 at -O3 warns falsely
        auto* r = o->AddComponent<Recorder>();
        r->journal = &j;
        r->id = std::to_string(i);
        objs.push_back(o);
    }
    w.step(0.001f);
    j.lines.clear();
    // Object 0 destroys 1 and 3 and creates a new one during its Update.
    struct Killer : Component {
        std::vector<GameObject*> victims;
        Journal* j;
        void Update() override {
            if (victims.empty()) return;
            for (auto* v : victims)
                world().destroy(v);
            auto* r = world().createObject("newcomer")->AddComponent<Recorder>();
            r->journal = j;
            r->id = "new";
            victims.clear();
        }
    };
    auto* k = objs[0]->AddComponent<Killer>();
    k->victims = {objs[1], objs[3]};
    k->j = &j;
    Ref<GameObject> one(objs[1]);
    w.step(0.001f);  // the killer starts and runs in this frame
    std::string s = j.joined();
    EXPECT_NE(s.find("0.Update"), std::string::npos);
    EXPECT_EQ(s.find("1.Update"), std::string::npos);  // marked: skipped for the rest of the frame
    EXPECT_NE(s.find("2.Update"), std::string::npos);
    EXPECT_EQ(s.find("new.Update"), std::string::npos);  // joins the next walk
    EXPECT_NE(s.find("1.OnDisable 1.OnDestroy"), std::string::npos);
    EXPECT_FALSE(one);
    EXPECT_EQ(w.objects().size(), 3u);
    j.lines.clear();
    w.step(0.001f);
    EXPECT_NE(j.joined().find("new.Start"), std::string::npos);
    EXPECT_NE(j.joined().find("new.Update"), std::string::npos);
}

TEST(Destruction, DelayedDestroyAndChildrenGoWithTheirParent) {
    World w;
    GameObject* p = w.createObject("p");
    GameObject* c = w.createObject("c", p->transform());
    Ref<GameObject> pr(p), cr(c);
    Ref<Transform> ct(c->transform());
    w.destroy(p, 0.5f);
    test::stepFrames(w, 24, 0.02f);  // 0.48 s
    EXPECT_TRUE(pr);
    w.step(0.02f);
    EXPECT_FALSE(pr);
    EXPECT_FALSE(cr);
    EXPECT_FALSE(ct);
    EXPECT_TRUE(w.objects().empty());
}

TEST(Destruction, ComponentAloneAndRefsToIt) {
    Journal j;
    World w;
    GameObject* o = w.createObject("o");
    auto* r = o->AddComponent<Recorder>();
    r->journal = &j;
    Ref<Recorder> ref(r);
    w.destroy(r);
    EXPECT_TRUE(ref);
    w.step(0.01f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(j.joined().find("r.OnDisable r.OnDestroy"), std::string::npos);
}

TEST(Finding, ByTagNameAndType) {
    World w;
    GameObject* a = w.createObject("Network");
    a->tag = "Network";
    GameObject* b = w.createObject("Child", a->transform());
    b->AddComponent<Recorder>();
    GameObject* hidden = w.createObject("Hidden");
    hidden->tag = "Network";
    hidden->SetActive(false);
    EXPECT_EQ(w.findWithTag("Network"), a);
    EXPECT_EQ(w.findGameObjectsWithTag("Network").size(), 1u);
    EXPECT_EQ(w.find("Network/Child"), b);
    EXPECT_EQ(w.find("Hidden"), nullptr);
    EXPECT_EQ(w.findObjectOfType<Recorder>(), b->GetComponent<Recorder>());
    EXPECT_EQ(a->GetComponentInChildren<Recorder>(), b->GetComponent<Recorder>());
    EXPECT_EQ(b->GetComponentInParent<Transform>(), b->transform());
}

// Type lookups are answered from a list kept between changes of the tree: every change that alters
// the answer must show in the very next lookup, inside the same frame.
TEST(Finding, TypeLookupsFollowEveryChangeOfTheTreeAtOnce) {
    World w;
    GameObject* root = w.createObject("Root");
    GameObject* a = w.createObject("A", root->transform());
    GameObject* b = w.createObject("B");
    Recorder* ra = a->AddComponent<Recorder>();
    auto found = [&w] { return w.findObjectsOfType<Recorder>(); };
    EXPECT_EQ(found(), std::vector<Recorder*>{ra});

    Recorder* rb = b->AddComponent<Recorder>();
    EXPECT_EQ(found(), (std::vector<Recorder*>{ra, rb})) << "a component added";
    root->SetActive(false);
    EXPECT_EQ(found(), std::vector<Recorder*>{rb}) << "a parent deactivated";
    EXPECT_FALSE(a->activeInHierarchy());
    a->transform()->SetParent(nullptr);
    EXPECT_TRUE(a->activeInHierarchy()) << "moved out from under the inactive parent";
    EXPECT_EQ(found(), (std::vector<Recorder*>{ra, rb}));
    b->transform()->SetParent(root->transform());
    EXPECT_EQ(found(), std::vector<Recorder*>{ra}) << "moved under the inactive parent";
    root->SetActive(true);
    w.destroy(ra);
    EXPECT_EQ(found(), std::vector<Recorder*>{rb})
        << "a component destroyed (still there until the frame ends)";
    w.destroy(root);
    EXPECT_TRUE(found().empty()) << "an object destroyed with its children";
    EXPECT_EQ(w.findObjectOfType<Recorder>(), nullptr);
    w.step(0.02f);
    GameObject* c = w.createObject("C");
    Recorder* rc = c->AddComponent<Recorder>();
    EXPECT_EQ(found(), std::vector<Recorder*>{rc}) << "a new object";
}

// A type that does not override a frame callback is left out of that walk; one that does is called
// every frame, also when the object is deactivated and activated again.
TEST(FrameOrder, OnlyOverriddenCallbacksAreWalkedAndTheyRunEveryFrame) {
    struct Plain : Component {};
    struct Ticker : Component {
        int updates = 0, guis = 0;
        void Update() override { ++updates; }
        void OnGUI() override { ++guis; }
    };
    World w;
    GameObject* o = w.createObject("O");
    o->AddComponent<Plain>();
    Ticker* t = o->AddComponent<Ticker>();
    for (int i = 0; i < 5; ++i)
        w.step(0.02f);
    EXPECT_EQ(t->updates, 5);
    EXPECT_EQ(t->guis, 5);
    o->SetActive(false);
    w.step(0.02f);
    o->SetActive(true);
    for (int i = 0; i < 3; ++i)
        w.step(0.02f);
    EXPECT_EQ(t->updates, 8);
    EXPECT_EQ(t->guis, 8);
}

struct Counter : Component {
    static inline WorldStatic<int> count;
    static inline WorldStatic<Ref<Counter>> instance;
    void Awake() override {
        instance.in(world()) = this;
        count.in(world()) += 1;
    }
};

TEST(WorldStaticTest, EachWorldHasItsOwnValue) {
    World a, b;
    a.createObject("x")->AddComponent<Counter>();
    a.createObject("y")->AddComponent<Counter>();
    GameObject* inB = b.createObject("z");
    auto* cb = inB->AddComponent<Counter>();
    EXPECT_EQ(Counter::count.in(a), 2);
    EXPECT_EQ(Counter::count.in(b), 1);
    EXPECT_EQ(Counter::instance.in(b).get(), cb);
    b.destroy(inB);
    b.step(0.01f);
    EXPECT_FALSE(Counter::instance.in(b));
    // The value is the named world's, whichever world is current.
    World::Scope scope(a);
    EXPECT_EQ(Counter::count.in(b), 1);
    EXPECT_EQ(Counter::count.in(a), 2);
    ASSERT_NE(Counter::instance.in(a).get(), nullptr);
    EXPECT_EQ(Counter::instance.in(a)->gameObject()->name, "y");
}

}  // namespace
}  // namespace sk
