// Named messages: delivery up and down the tree, argument kinds, and missing receivers.
#include <gtest/gtest.h>

#include "platform/core/World.h"

namespace sk {
namespace {

// Exercises messages sent by name, using a receiver that registers three handlers in Awake: one
// takes a float, one nothing and one a string. The tests read its public fields to see who was
// reached: one object, an object with its ancestors, or an object with its active descendants.
// Handlers exist only once Awake has run. Later tests cover a name nobody registered, an argument
// of the wrong kind and a reference to a destroyed object.
class Health : public Component {
public:
    float damage = 0;
    int swaps = 0;
    std::string team;
    void Awake() override {
        onMessage("ApplyDamage", &Health::ApplyDamage);
        onMessage("SwapTeams", &Health::SwapTeams);
        onMessage("SpawnPlayer", &Health::SpawnPlayer);
    }
    void ApplyDamage(float d) { damage += d; }
    void SwapTeams() { ++swaps; }
    void SpawnPlayer(const std::string& t) { team = t; }
};

TEST(Messages, SendUpwardsAndBroadcastReachTheRightObjects) {
    World w;
    GameObject* root = w.createObject("root");
    GameObject* mid = w.createObject("mid", root->transform());
    GameObject* leaf = w.createObject("leaf", mid->transform());
    GameObject* hiddenLeaf = w.createObject("hidden", mid->transform());
    auto* hr = root->AddComponent<Health>();
    auto* hm = mid->AddComponent<Health>();
    auto* hl = leaf->AddComponent<Health>();
    auto* hh = hiddenLeaf->AddComponent<Health>();
    // Hidden only after its component was added, so its handlers are registered and a count of
    // zero later is due to inactivity alone.
    hiddenLeaf->SetActive(false);

    mid->SendMessage("ApplyDamage", 10.0f);
    EXPECT_EQ(hm->damage, 10);
    EXPECT_EQ(hr->damage + hl->damage, 0);

    leaf->SendMessageUpwards("ApplyDamage", 5);  // an int widens to float
    EXPECT_EQ(hl->damage, 5);
    EXPECT_EQ(hm->damage, 15);
    EXPECT_EQ(hr->damage, 5);

    root->BroadcastMessage("SwapTeams");
    EXPECT_EQ(hr->swaps + hm->swaps + hl->swaps, 3);
    EXPECT_EQ(hh->swaps, 0);  // inactive objects are left out

    mid->SendMessage("SpawnPlayer", std::string("Zombie"));
    EXPECT_EQ(hm->team, "Zombie");
}

TEST(Messages, MissingReceiverAndWrongKind) {
    World w;
    GameObject* o = w.createObject("Network");
    auto* h = o->AddComponent<Health>();
    // The silent send comes first, because the next one logs the very text whose absence is
    // checked here.
    o->SendMessage("PlayerJoinedTeam", std::string("Soldier"), SendMessageOptions::DontRequireReceiver);
    EXPECT_FALSE(w.log().contains("no receiver"));
    o->SendMessage("RespawnAfter");
    EXPECT_TRUE(
        w.log().contains("SendMessage \"RespawnAfter\" on \"Network\" has no receiver", LogLevel::Error));
    // A string does not convert to the float the handler takes, so the handler is not called and
    // an error is logged.
    o->SendMessage("ApplyDamage", std::string("lots"));
    EXPECT_EQ(h->damage, 0);
    EXPECT_TRUE(w.log().contains("carried a string", LogLevel::Error));
    // A destroyed object's handlers are gone.
    w.destroy(o);
    w.step(0.01f);
    EXPECT_TRUE(w.objects().empty());
}

TEST(Messages, ObjectArgumentsAreWeak) {
    World w;
    GameObject* a = w.createObject("a");
    GameObject* b = w.createObject("b");
    struct Catcher : Component {
        Ref<GameObject> got;
        void Awake() override {
            onMessage("Hit", [this](const MessageArg& arg) { messageArgAs(arg, got); });
        }
    };
    auto* c = a->AddComponent<Catcher>();
    a->SendMessage("Hit", Ref<GameObject>(b));
    EXPECT_EQ(c->got.get(), b);
    w.destroy(b);
    // The step carries out the destruction; the receiver sits on the other object and can still be
    // read.
    w.step(0.01f);
    EXPECT_FALSE(c->got);
}

}  // namespace
}  // namespace sk
