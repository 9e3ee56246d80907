// A cpp-httplib server on an ephemeral loopback port, run on its own thread for the length of a test,
// plus a self-signed certificate for the https cases and a loop that steps a world until a request ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/World.h"
#include "platform/web/WebRequest.h"

namespace sk::test {

class HttpTestServer {
public:
    // A plain http server; pass a certificate and key file for https.
    HttpTestServer();
    HttpTestServer(const std::string& certificateFile, const std::string& keyFile);
    ~HttpTestServer();

    httplib::Server& routes() { return *server_; }
    // Starts listening on 127.0.0.1 and returns once requests are served.
    void start();
    void stop();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool https_ = false;
};

// Writes a fresh self-signed certificate for 127.0.0.1 and its key into `directory`.
struct TestCertificate {
    std::string certificateFile;
    std::string keyFile;
};
TestCertificate makeSelfSignedCertificate(const std::filesystem::path& directory);

// Steps the world (0.02 s frames, 1 ms apart in real time) until the request has ended or `realSeconds`
// of wall-clock time passed; returns whether it ended.
bool stepUntilDone(World& world, const WebRequest& request, double realSeconds = 10);

}  // namespace sk::test
