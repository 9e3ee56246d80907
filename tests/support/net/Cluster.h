// Test cluster: one relay and N client worlds on one in-process network, stepped together with a fixed dt.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Content.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/LocalRelay.h"

namespace sk::test {

struct ClusterOptions {
    int clients = 2;
    float dt = 0.02f;
    uint64_t seed = 1;
    LinkConditions link{};
    RelayConfig relay{};
    // Adds the templates the test needs (code templates: a root object and its components).
    std::function<void(Content&)> content;
};

class Cluster {
public:
    explicit Cluster(ClusterOptions options = {});
    ~Cluster();

    int size() const { return static_cast<int>(worlds_.size()); }
    World& world(int i) { return *worlds_.at(static_cast<size_t>(i)); }
    NetworkClient& net(int i) { return world(i).system<NetworkClient>(); }
    LocalNetwork& network() { return local_.network(); }
    RelayHost& relay() { return local_.host(); }
    Log& relayLog() { return local_.log(); }
    // A new client world (a late joiner); returns its index.
    int addClient();

    // One frame for everyone: the network clock moves on by dt, the relay runs, then every world steps.
    void step(int frames = 1);
    // Steps until pred() holds or maxSeconds pass; returns pred().
    bool stepUntil(const std::function<bool()>& pred, double maxSeconds = 5);

    // Shortcuts that step until the client got there; false (with the test's failure) when it did not.
    bool connect(int i, const std::string& region = "eu", const std::string& version = "1.0");
    bool createRoom(int i, const std::string& name, const RoomOptions& options = {});
    bool joinRoom(int i, const std::string& name, const std::string& password = {});

private:
    ClusterOptions options_;
    std::shared_ptr<Content> content_;
    LocalRelay local_;
    std::vector<std::unique_ptr<World>> worlds_;
};

}  // namespace sk::test
