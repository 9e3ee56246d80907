// Small components and templates the network tests build their worlds from.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/NetStream.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RpcReceiver.h"

namespace sk::test {

// What one world saw, in order.
struct Journal {
    // A journal starts empty and keeps no link to the world it is built for.
    explicit Journal(World&) {}
    std::vector<std::string> lines;
    // Matches whole lines only, so a message that ends in varying text has to be looked for in
    // another way.
    bool has(const std::string& line) const {
        for (auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // Gives the first match, or -1 when the line was not noted. As -1 is below every real index, a
    // check that one line came before another must also check that both are there.
    int indexOf(const std::string& line) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
};

// Recorder and Probe both write through this function, so room events and remote calls of one
// world stand in a single list, in the order they happened.
inline Journal& journal(World& w) {
    return w.system<Journal>();
}

// Writes the room events into the journal; may pause delivery when the room is joined.
class Recorder : public Component, public INetworkCallbacks {
public:
    bool pauseOnJoin = false;
    // Counts calls of OnOperationRefused alone; failed creates and joins set lastError and
    // lastMessage without raising it.
    int refusals = 0;
    // Shared by the create, join and refusal callbacks: the latest one wins, and nothing here
    // resets it.
    NetError lastError = NetError::None;
    std::string lastMessage;
    std::function<void(NetworkView&, const NetPlayer&)> onOwnershipRequest;
    std::function<void(NetOperation, NetError)> onRefused;

    void note(const std::string& s) { journal(world()).lines.push_back(s); }
    void OnConnectedToMaster() override { note("connected"); }
    void OnJoinedLobby() override { note("lobby"); }
    void OnCreatedRoom() override { note("created room"); }
    void OnJoinedRoom() override {
        note("joined");
        // The pause is set inside the callback, after "joined" is noted. Nothing here turns the
        // queue on again; the test has to do that.
        if (pauseOnJoin) world().system<NetworkClient>().isMessageQueueRunning = false;
    }
    void OnLeftRoom() override { note("left"); }
    void OnCreateRoomFailed(NetError code, const std::string& m) override {
        lastError = code;
        lastMessage = m;
        note(str("create failed: ", m));
    }
    void OnJoinRoomFailed(NetError code, const std::string& m) override {
        lastError = code;
        lastMessage = m;
        note(str("join failed: ", m));
    }
    void OnPlayerEnteredRoom(const NetPlayer& p) override { note(str("entered ", p.actorNumber)); }
    void OnPlayerLeftRoom(const NetPlayer& p) override { note(str("left ", p.actorNumber)); }
    void OnMasterClientSwitched(const NetPlayer& p) override { note(str("master ", p.actorNumber)); }
    void OnDisconnected(const std::string& reason) override { note(str("disconnected: ", reason)); }
    // Leaves no line in the journal. The fields are set before the hook runs, so the hook can
    // already read the new count and message.
    void OnOperationRefused(NetOperation op, NetError code, const std::string& m) override {
        ++refusals;
        lastError = code;
        lastMessage = m;
        if (onRefused) onRefused(op, code);
    }
    void OnOwnershipRefused(NetworkView& v, const std::string&) override {
        note(str("ownership refused ", v.viewID));
    }
    void OnOwnershipRequest(NetworkView& v, const NetPlayer& p) override {
        if (onOwnershipRequest) onOwnershipRequest(v, p);
    }
};

// Repeated calls give the same recorder, because one is created only when the world has none.
inline Recorder& recorder(World& w) {
    if (auto* r = w.findObjectOfType<Recorder>()) return *r;
    return *w.createObject("Recorder")->AddComponent<Recorder>();
}

// A networked test object: remote calls into the journal, and a stream of (position, value).
class Probe : public Component, public RpcReceiver, public INetSerializable {
public:
    int value = 0;              // written by the owner
    std::vector<int> received;  // read elsewhere, in arrival order

    // Needs a NetworkView on the same object, since its viewID is read without a null check. The
    // map stays "none" outside a room.
    void Awake() override {
        auto& net = world().system<NetworkClient>();
        std::string map = "none";
        if (net.room()) net.room()->get("MapName", map);
        note(str("created ", GetComponent<NetworkView>()->viewID, " map=", map));
        rpc("Mark", &Probe::Mark);
        // Two handlers share this name and differ in their parameters; the journal tells which one
        // ran, as only DamageBy adds " by #" and the actor number.
        rpc("GetVehicleDamage", &Probe::Damage);
        rpc("GetVehicleDamage", &Probe::DamageBy);
        rpc("Who", &Probe::Who);
    }
    // The view is read here too, so it must still be on the object while the probe is being
    // destroyed.
    void OnDestroy() override { note(str("destroyed ", GetComponent<NetworkView>()->viewID)); }
    void Mark(std::string text) { note(str("call ", text)); }
    void Damage(float d) { note(str("damage ", d)); }
    void DamageBy(float d, NetPlayer by) { note(str("damage ", d, " by #", by.actorNumber)); }
    void Who(const MessageInfo& info) { note(str("who ", info.sender.ToString())); }
    // Both branches must keep the same order, position first and value second, because the stream
    // items carry no names here. The reader appends to received and leaves its own value alone, so
    // each arrival can be checked.
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override {
        if (isWriting) {
            stream.Send(transform()->position());
            stream.Send(value);
        } else {
            transform()->setPosition(stream.Receive<Vector3>());
            received.push_back(stream.Receive<int32_t>());
        }
    }
    void note(const std::string& s) { journal(world()).lines.push_back(s); }
};

// Templates: "Probe" (fixed ownership), "Car" (take-over), "Box" (on request).
inline void addTestTemplates(Content& c) {
    auto make = [&c](const std::string& name, OwnershipOption option) {
        // The option is captured by value because the template's function can run after this call
        // has returned.
        c.addTemplate(name, [option](GameObject& root) {
            // The view goes on before the probe, whose Awake dereferences it.
            root.AddComponent<NetworkView>()->ownershipTransfer = option;
            root.AddComponent<Probe>();
        });
    };
    make("Probe", OwnershipOption::Fixed);
    make("Car", OwnershipOption::Takeover);
    make("Box", OwnershipOption::Request);
    c.addTemplate("Plain", [](GameObject&) {});
}

// Gives null when the client knows no view with this id, so tests can also use it to check that an
// object is gone.
inline Probe* probeOf(World& w, int viewId) {
    auto* v = w.system<NetworkClient>().GetView(viewId);
    return v ? v->GetComponent<Probe>() : nullptr;
}

}  // namespace sk::test
