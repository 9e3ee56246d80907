// The loopback http(s) server for the web tests, and its self-signed certificate.
#include "HttpTestServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace sk::test {

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>()) {}

// The TLS server is held through the same base pointer as the plain one, so routes(), start() and
// stop() need no second path; https_ just changes the scheme that url() writes.
HttpTestServer::HttpTestServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())), https_(true) {}

// Destroying a std::thread that is still joinable ends the process, so the server is stopped and
// its thread joined here.
HttpTestServer::~HttpTestServer() {
    stop();
}

void HttpTestServer::start() {
    // One request per connection: a kept-alive connection would hold a server thread (and stop()) for
    // the keep-alive timeout after each test.
    server_->set_keep_alive_max_count(1);
    // Binding happens on the calling thread, before the listener starts, so port_ is settled when
    // start() returns and url() can be used from then on.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits for the listening loop to be up, so that neither a first request nor an early stop()
    // can run ahead of it.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The thread is not joinable before start() or after an earlier stop(), so repeated calls do
// nothing. A test may stop the server itself and leave the fixture to call this again.
void HttpTestServer::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

std::string HttpTestServer::url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

TestCertificate makeSelfSignedCertificate(const std::filesystem::path& directory) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The validity runs from one hour ago to one hour ahead, which leaves room for small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // A client connecting to an IP address checks it against an IP entry in the subject
    // alternative name. CA:TRUE lets the same file serve as the authority that a client is told to
    // trust.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stores a copy, so this one still belongs to the loop and must be freed.
        X509_EXTENSION_free(ext);
    }
    // The signature covers the fields and extensions set above, so signing has to come after them.
    X509_sign(cert, key, EVP_sha256());

    TestCertificate out{(directory / "cert.pem").string(), (directory / "key.pem").string()};
    FILE* f = std::fopen(out.certificateFile.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(out.keyFile.c_str(), "w");
    // With no cipher given, the key is written unencrypted and the server can load it without a
    // passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// A request that has already ended returns true without stepping the world. Otherwise the world
// must be stepped for the request to make progress, and the short sleep gives the server thread
// time to answer between frames.
bool stepUntilDone(World& world, const WebRequest& request, double realSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!request.isDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        world.step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace sk::test
