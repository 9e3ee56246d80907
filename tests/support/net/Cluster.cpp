// Test cluster: builds the relay and the client worlds and steps them in a fixed order.
#include "support/net/Cluster.h"

#include <gtest/gtest.h>

#include "platform/core/Str.h"

namespace sk::test {

// Members are initialised in the order they are declared. The argument is moved into options_
// first, so local_ has to read options_, not the moved-from parameter.
Cluster::Cluster(ClusterOptions options)
    : options_(std::move(options)),
      content_(std::make_shared<Content>()),
      local_(options_.relay, options_.link, options_.seed) {
    // One Content is shared by all the worlds, so the test's templates go in before the first
    // client is built.
    if (options_.content) options_.content(*content_);
    local_.log().setEchoLevel(LogLevel::Error);
    for (int i = 0; i < options_.clients; ++i)
        addClient();
}

Cluster::~Cluster() {
    // Worlds go first so that their connections close while the network still exists.
    worlds_.clear();
}

int Cluster::addClient() {
    World::Options o;
    o.name = str("client", worlds_.size());
    // The index is the count before the new world is added: with seed 1, clients 0, 1 and 2 get
    // seeds 1, 2 and 3, different from each other but the same in each run.
    o.seed = options_.seed + worlds_.size();
    o.content = content_;
    auto w = std::make_unique<World>(o);
    w->log().setEchoLevel(LogLevel::Error);
    w->system<NetworkClient>().setConnector(local_.connector());
    w->system<NetworkClient>().setNickName(str("Player", worlds_.size()));
    worlds_.push_back(std::move(w));
    return static_cast<int>(worlds_.size()) - 1;
}

void Cluster::step(int frames) {
    for (int f = 0; f < frames; ++f) {
        // The network takes milliseconds where the worlds take seconds: a dt of 0.02 becomes about
        // 20.
        local_.step(options_.dt * 1000.0);
        for (auto& w : worlds_)
            w->step(options_.dt);
    }
}

bool Cluster::stepUntil(const std::function<bool()>& pred, double maxSeconds) {
    // 5 seconds at 0.02 make 250 frames. The condition is tested before each step, so one that
    // already holds costs no frame, and once more at the end to count the last step.
    const int frames = static_cast<int>(maxSeconds / options_.dt);
    for (int f = 0; f < frames && !pred(); ++f)
        step();
    return pred();
}

bool Cluster::connect(int i, const std::string& region, const std::string& version) {
    net(i).Connect(region, version);
    const bool ok = stepUntil([&] { return net(i).insideLobby(); });
    EXPECT_TRUE(ok) << "client " << i << " did not reach the lobby";
    return ok;
}

bool Cluster::createRoom(int i, const std::string& name, const RoomOptions& options) {
    // A client that is not connected is first taken to the lobby with the default region and
    // version; if that fails, connect() has already recorded the failure.
    if (!net(i).connected() && !connect(i)) return false;
    net(i).CreateRoom(name, options);
    const bool ok = stepUntil([&] { return net(i).inRoom(); });
    EXPECT_TRUE(ok) << "client " << i << " did not create room " << name;
    step();
    return ok;
}

bool Cluster::joinRoom(int i, const std::string& name, const std::string& password) {
    if (!net(i).connected() && !connect(i)) return false;
    net(i).JoinRoom(name, password);
    const bool ok = stepUntil([&] { return net(i).inRoom(); });
    EXPECT_TRUE(ok) << "client " << i << " did not join room " << name;
    step();
    return ok;
}

}  // namespace sk::test
