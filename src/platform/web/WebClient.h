// The world's web client: HTTP GET and URL-encoded form POST on libcurl's multi interface, polled once per
// frame before Update, so nothing blocks a frame and no thread is started. Each world keeps its own
// cookies in memory (a session cookie set at login is sent with later requests of the same world only).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/WorldSystem.h"
#include "platform/web/WebForm.h"
#include "platform/web/WebRequest.h"

namespace sk {

class World;

// Limits of one request. A timeout that is not a positive number takes the value shown here.
struct WebOptions {
    double connectTimeoutSeconds = 10;
    double totalTimeoutSeconds = 30;
    size_t maxBodyBytes = 1 << 20;  // a longer answer ends with a transport error
    // A PEM file of certificate authorities to trust for https instead of the system's (a private
    // deployment's own authority); empty: the system's bundle.
    std::string certificateAuthorityFile;
    // False: the connection is closed after the answer instead of being kept for the next request (for
    // services that are asked rarely and serve each open connection with a thread of their own).
    bool keepConnection = true;
};

class WebClient : public WorldSystem {
public:
    explicit WebClient(World& world);
    ~WebClient() override;
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    void setDefaults(const WebOptions& options) { defaults_ = options; }
    const WebOptions& defaults() const { return defaults_; }

    // Starts a request and returns at once. An address that checkWebAddress refuses gives a request that
    // is already done with that error. Redirects are followed (http and https only).
    WebRequest get(const std::string& url) { return get(url, defaults_); }
    WebRequest get(const std::string& url, const WebOptions& options);
    WebRequest post(const std::string& url, const WebForm& form) { return post(url, form, defaults_); }
    WebRequest post(const std::string& url, const WebForm& form, const WebOptions& options);

    // Moves every request on as far as it can without waiting; called by the frame loop.
    void poll();
    size_t inFlight() const;
    // Forgets every cookie of this world.
    void clearCookies();

    void beforeUpdate() override { poll(); }

private:
    struct Impl;
    WebRequest start(std::shared_ptr<WebRequestState> state, const std::string* body,
                     const WebOptions& options);

    World& world_;
    WebOptions defaults_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sk
