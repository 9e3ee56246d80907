// The web client against a real server on a loopback port: GET, form POST, timeouts, a server that is
// gone, the body cap, cookies per world, https, and requests awaited from sequences.
#include "platform/web/WebClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "HttpTestServer.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "support/TempDir.h"

namespace sk {
namespace {

using test::HttpTestServer;
using test::stepUntilDone;

// Lets a handler hold its answer until the test lets go (or a few seconds pass).
class Gate {
public:
    // The predicate covers both a spurious wakeup and a gate opened before the wait began. After
    // five seconds the wait returns anyway, so a forgotten gate delays a handler but cannot hang
    // it.
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
    }
    // The flag changes under the mutex so that a waiter cannot miss it between checking and
    // sleeping. Nothing closes the gate again, so later waits return at once.
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Runs a real server with its routes next to a world whose web client is under test. Handlers run
// on the server's threads, while requests advance when the test steps the world.
class WebClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = server.routes();
        r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("Hello;1;2;", "text/plain");
        });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("Not here", "text/plain");
        });
        // Returns the raw body and the fields as the server decoded them, so a test can check the
        // encoding on the wire as well as its meaning.
        r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            std::string out = "type=" + req.get_header_value("Content-Type") + "\nbody=" + req.body + "\n";
            for (const auto& [name, value] : req.params)
                out += "[" + name + "]=[" + value + "]\n";
            res.set_content(out, "text/plain");
        });
        // Holds the answer until the gate opens, so timeouts, cancelling and closing a world can
        // be tested without racing against a quick reply.
        r.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            gate.wait();
            res.set_content("late", "text/plain");
        });
        // The body is set as a whole, so the answer announces its length up front; compare the
        // chunked route below.
        r.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'b'), "text/plain");
        });
        // Sends n bytes with no length announced, in pieces of at most 8192. For n = 65536 the
        // provider runs eight times, and the eighth call brings sent up to n and ends the body.
        r.Get("/bigchunked", [](const httplib::Request& req, httplib::Response& res) {
            size_t n = std::stoul(req.get_param_value("n"));
            res.set_chunked_content_provider("text/plain",
                                             [n, sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                                                 std::string piece(std::min<size_t>(8192, n - sent), 'c');
                                                 sent += piece.size();
                                                 sink.write(piece.data(), piece.size());
                                                 if (sent >= n) sink.done();
                                                 return true;
                                             });
        });
        // Puts the posted email into the cookie, so a later request shows which login its cookie
        // came from: "a" gives "session=tok-a".
        r.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie",
                           "session=tok-" + req.get_param_value("email") + "; HttpOnly; Path=/");
            res.set_content("Username is valid;Password is valid;", "text/plain");
        });
        // Echoes the Cookie header, which is empty when the client sent none.
        r.Post("/write", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
        });
        // The client's source port identifies the connection, and the text after the semicolon is
        // the Connection header it sent: "40312;" without one, "40312;close" with a close request.
        r.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port) + ";" + req.get_header_value("Connection"),
                            "text/plain");
        });
        r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        r.Get("/to-hello",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        // Routes are registered before listening begins, so no handler is added while the server
        // thread is reading them.
        server.start();
    }
    // The gate opens first because stop() joins the server thread, which may still be waiting for
    // a /slow handler; the other order could cost up to five seconds per test.
    void TearDown() override {
        gate.open();
        server.stop();
    }

    // Members are destroyed in reverse order: the world and its requests go first, then the
    // server, and last the gate that its handlers use.
    Gate gate;
    HttpTestServer server;
    World world;
    WebClient& web() { return world.system<WebClient>(); }
};

TEST_F(WebClientTest, GetReturnsTheAnswersText) {
    WebRequest r = web().get(server.url("/hello"));
    EXPECT_FALSE(r.isDone()) << "a request never completes inside the call that starts it";
    ASSERT_TRUE(stepUntilDone(world, r));
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.text(), "Hello;1;2;");
    EXPECT_EQ(r.responseCode(), 200);
    // A finished request no longer counts as in flight, even though its handle still exists and
    // can be read.
    EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebClientTest, AConnectionIsClosedAfterItsAnswerWhenTheOptionsSaySo) {
    // Makes one request with the given options and returns the port and header text from the /port
    // route.
    auto portOf = [&](const WebOptions& options) {
        WebRequest r = web().get(server.url("/port"), options);
        EXPECT_TRUE(stepUntilDone(world, r));
        EXPECT_EQ(r.error(), "");
        return r.text();
    };
    EXPECT_TRUE(portOf(WebOptions{}).ends_with(";")) << "the default asks for no close";
    WebOptions closing;
    closing.keepConnection = false;
    const std::string a = portOf(closing), b = portOf(closing);
    EXPECT_TRUE(a.ends_with(";close")) << a;
    EXPECT_NE(a, b);  // each on a connection of its own
}

TEST_F(WebClientTest, AnHttpErrorStatusIsAnAnswerNotATransportError) {
    WebRequest r = web().get(server.url("/missing"));
    ASSERT_TRUE(stepUntilDone(world, r));
    EXPECT_EQ(r.error(), "");
    EXPECT_EQ(r.text(), "Not here");
    EXPECT_EQ(r.responseCode(), 404);
}

// Both redirects come from the same server and differ just in their target. The refused one must
// end with an error and no text, so neither the file nor the redirect's own body is handed on.
TEST_F(WebClientTest, RedirectsAreFollowedOnlyToWebAddresses) {
    WebRequest ok = web().get(server.url("/to-hello"));
    WebRequest bad = web().get(server.url("/to-file"));
    ASSERT_TRUE(stepUntilDone(world, ok));
    ASSERT_TRUE(stepUntilDone(world, bad));
    EXPECT_EQ(ok.text(), "Hello;1;2;");
    EXPECT_NE(bad.error(), "");
    EXPECT_EQ(bad.text(), "");
}

TEST_F(WebClientTest, FormPostEncodesEveryCharacterThatNeedsIt) {
    // A bare plus means a space in form encoding, so a literal one has to travel as %2B: "w%rd +x"
    // is sent as "w%25rd+%2Bx". The other values bring in separators, line breaks, text beyond
    // ASCII and an empty value.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"email", "rook+1@example.com"},
        {"password", "p&ss=w%rd +x"},
        {"name with space", "Żółw €"},
        {"sql", "' OR 1=1; DROP TABLE users;--"},
        {"lines", "a\r\nb\tc"},
        {"separators", "a;b|c#d?e/f"},
        {"empty", ""},
    };
    WebForm form;
    for (const auto& [k, v] : fields)
        form.AddField(k, v);
    // Numbers can be added directly and arrive as decimal text.
    form.AddField("gamesPlayed", 42);
    WebRequest r = web().post(server.url("/echo"), form);
    ASSERT_TRUE(stepUntilDone(world, r));
    ASSERT_EQ(r.error(), "");
    EXPECT_NE(r.text().find("type=application/x-www-form-urlencoded\n"), std::string::npos) << r.text();
    // Checks the values after the server has decoded them; the brackets make lost or added blanks
    // at either end visible.
    for (const auto& [k, v] : fields)
        EXPECT_NE(r.text().find("[" + k + "]=[" + v + "]\n"), std::string::npos) << k << " in\n" << r.text();
    EXPECT_NE(r.text().find("[gamesPlayed]=[42]\n"), std::string::npos);
    // The fields arrive in the order they were added.
    EXPECT_NE(
        r.text().find("body=email=rook%2B1%40example.com&password=p%26ss%3Dw%25rd+%2Bx&name+with+space="),
        std::string::npos)
        << r.text();
}

TEST_F(WebClientTest, ATotalTimeoutEndsARequestThatGetsNoAnswer) {
    WebOptions quick;
    // The limit is far below the five seconds the gate would hold the answer, so the request must
    // end by its own timeout and not by a late reply.
    quick.totalTimeoutSeconds = 0.3;
    WebRequest r = web().get(server.url("/slow"), quick);
    ASSERT_TRUE(stepUntilDone(world, r, 5));
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
    EXPECT_EQ(r.text(), "");
    EXPECT_TRUE(world.log().contains("failed: "));
}

// A listening socket whose accept queue is full: the kernel ignores further connection attempts.
class FullBacklog {
public:
    // Opens a listener that never accepts, then uses up its small queue with connections of its
    // own, so that a later attempt gets neither an acceptance nor a refusal.
    FullBacklog() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 0);
        // The address was bound with port 0, so the kernel picked a free port; getsockname reads
        // back which one.
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        for (int i = 0; i < 4; ++i) {
            // Non-blocking sockets let connect return at once. A blocking connect could hang here
            // as soon as the queue is full.
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            // The descriptors are kept so the destructor can close them; the attempts stay open
            // for as long as the object lives.
            fillers_.push_back(c);
        }
        // Gives the kernel a moment to complete the handshakes that fill the queue before the test
        // connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~FullBacklog() {
        for (int c : fillers_)
            ::close(c);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

TEST_F(WebClientTest, AConnectTimeoutEndsAnAttemptNobodyAnswers) {
    FullBacklog full;
    WebOptions quick;
    // The two limits are far apart, and the wait below ends after ten seconds, so a client that
    // ignored the connect limit would fail the test before the total limit could help it.
    quick.connectTimeoutSeconds = 0.3;
    quick.totalTimeoutSeconds = 20;
    WebRequest r = web().get("http://127.0.0.1:" + std::to_string(full.port()) + "/", quick);
    ASSERT_TRUE(stepUntilDone(world, r, 10));
    // Ended by the connect limit, not by the 20-second one: the answer says which limit it was.
    EXPECT_NE(r.error().find("onnect"), std::string::npos) << r.error();
    // Leaving out the first letter accepts both "Timeout" and "timeout".
    EXPECT_TRUE(r.error().find("imeout") != std::string::npos ||
                r.error().find("timed out") != std::string::npos)
        << r.error();
}

TEST_F(WebClientTest, AServerThatIsGoneGivesATransportError) {
    std::string url = server.url("/hello");
    // stop() leaves the port number unchanged, but nothing listens there any more, so the
    // connection attempt fails. The second stop() in TearDown does nothing.
    server.stop();
    WebRequest r = web().get(url);
    ASSERT_TRUE(stepUntilDone(world, r));
    EXPECT_NE(r.error(), "");
    EXPECT_NE(r.error().find("onnect"), std::string::npos) << r.error();
    EXPECT_EQ(r.text(), "");
}

// bytes is the body size asked of the route through its n parameter; fits says whether that size
// is within the cap set in the test.
struct BodyCase {
    const char* name;
    const char* path;
    size_t bytes;
    bool fits;
};

class WebBodyCapTest : public WebClientTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(WebBodyCapTest, AnswersLongerThanTheCapEndWithAClearError) {
    WebOptions capped;
    // The cap is inclusive: 65536 bytes are delivered whole, while 204800 bytes end with the error
    // text that quotes the limit.
    capped.maxBodyBytes = 64 * 1024;
    WebRequest r = web().get(
        server.url(std::string(GetParam().path) + "?n=" + std::to_string(GetParam().bytes)), capped);
    ASSERT_TRUE(stepUntilDone(world, r));
    if (GetParam().fits) {
        EXPECT_EQ(r.error(), "");
        EXPECT_EQ(r.text().size(), GetParam().bytes);
    } else {
        EXPECT_EQ(r.error(), "the answer is larger than the limit of 65536 bytes");
        EXPECT_EQ(r.text(), "") << "no half answer is handed on";
    }
}

// Each size is tried with and without an announced length. A chunked answer does not say how long
// it will be, so the client has to notice the overrun while the bytes arrive.
INSTANTIATE_TEST_SUITE_P(Sizes, WebBodyCapTest,
                         ::testing::Values(BodyCase{"ExactlyTheCap", "/big", 64 * 1024, true},
                                           BodyCase{"OverTheCapWithLength", "/big", 200 * 1024, false},
                                           BodyCase{"ChunkedExactlyTheCap", "/bigchunked", 64 * 1024, true},
                                           BodyCase{"ChunkedOverTheCap", "/bigchunked", 200 * 1024, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebClientTest, CookiesSetByTheServerAreSentBackByTheSameWorldOnly) {
    // A second world with its own web client talks to the same server and must not see the first
    // one's cookies.
    World other;
    WebForm login;
    login.AddField("email", "a");
    WebRequest in = web().post(server.url("/login"), login);
    ASSERT_TRUE(stepUntilDone(world, in));
    ASSERT_EQ(in.error(), "");

    WebRequest mine = web().post(server.url("/write"), WebForm{});
    WebRequest theirs = other.system<WebClient>().post(server.url("/write"), WebForm{});
    ASSERT_TRUE(stepUntilDone(world, mine));
    ASSERT_TRUE(stepUntilDone(other, theirs));
    // Just the name and value come back; attributes such as HttpOnly and Path are instructions to
    // the client and are not returned.
    EXPECT_EQ(mine.text(), "cookie=session=tok-a");
    EXPECT_EQ(theirs.text(), "cookie=");

    // Clearing works on a running world: the next request is sent without the login's cookie.
    web().clearCookies();
    WebRequest after = web().post(server.url("/write"), WebForm{});
    ASSERT_TRUE(stepUntilDone(world, after));
    EXPECT_EQ(after.text(), "cookie=");
}

TEST_F(WebClientTest, ManyRequestsRunSideBySide) {
    std::vector<WebRequest> requests;
    for (int i = 0; i < 20; ++i)
        requests.push_back(web().get(server.url(i % 2 ? "/hello" : "/missing")));
    // Requests cannot finish inside the call that starts them and no frame has been stepped yet,
    // so all twenty still count.
    EXPECT_EQ(web().inFlight(), 20u);
    // Waiting for one request steps the whole world, so the others advance too and later turns of
    // this loop may find theirs already done.
    for (auto& r : requests)
        ASSERT_TRUE(stepUntilDone(world, r));
    // Checking by index shows that answers are not mixed up between requests: odd positions asked
    // for /hello, even ones for /missing.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(requests[static_cast<size_t>(i)].text(), i % 2 ? "Hello;1;2;" : "Not here");
}

TEST_F(WebClientTest, CancellingEndsARequestAtTheNextFrame) {
    WebRequest r = web().get(server.url("/slow"));
    world.step(0.02f);
    // Cancelling is followed by one more frame before the request has to be done; the closed gate
    // makes sure no answer arrives in between.
    r.cancel();
    world.step(0.02f);
    EXPECT_TRUE(r.isDone());
    EXPECT_EQ(r.error(), "cancelled");
    EXPECT_EQ(web().inFlight(), 0u);
}

TEST_F(WebClientTest, ClosingTheWorldEndsItsRequests) {
    // The handle is declared outside the inner scope, so it outlives the world that started the
    // request. Its state and error text must stay readable after that world is gone.
    WebRequest r;
    {
        World shortLived;
        r = shortLived.system<WebClient>().get(server.url("/slow"));
        shortLived.step(0.02f);
    }
    EXPECT_TRUE(r.isDone());
    EXPECT_NE(r.error().find("cancelled"), std::string::npos);
}

TEST_F(WebClientTest, RefusedAddressesEndAtOnceWithTheReason) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://x", "http://", "not a url", ""}) {
        // Unlike a request that goes out on the network, a refused one is done as soon as get()
        // returns, without a frame being stepped, and is never in flight.
        WebRequest r = web().get(url);
        EXPECT_TRUE(r.isDone()) << url;
        EXPECT_NE(r.error(), "") << url;
    }
    EXPECT_EQ(web().inFlight(), 0u);
    // A default-constructed request belongs to no client. It counts as done with an error, so code
    // that waits on one does not wait for ever.
    EXPECT_TRUE(WebRequest().isDone());
    EXPECT_NE(WebRequest().error(), "");
}

// A component that logs in the way the game's account client does: post, wait, read the text.
class LoginProbe : public Component {
public:
    std::string url;
    std::string answer;
    std::string error;
    bool finished = false;
    void Start() override { startSequence(Run()); }
    Sequence Run() {
        WebForm form;
        form.AddField("email", "seq");
        form.AddField("password", "pw");
        WebRequest request = web().post(url, form);
        // Suspends the sequence until the request has ended, while the world goes on stepping
        // frames. The text and the error are read after this point because they are not settled
        // before it.
        co_await request.wait();
        answer = request.text();
        error = request.error();
        // Set last, so whoever sees finished as true also finds the answer and the error filled
        // in.
        finished = true;
    }
};

TEST_F(WebClientTest, ASequenceAwaitsItsRequestWithoutBlockingFrames) {
    GameObject* o = world.createObject("Authentication");
    auto* probe = o->AddComponent<LoginProbe>();
    // The address is assigned after the component is added, so the test counts on Start running in
    // a later step and not inside AddComponent.
    probe->url = server.url("/login");
    int frames = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a sequence that never resumes into a failed assertion below instead of an
    // endless loop.
    while (!probe->finished && std::chrono::steady_clock::now() < deadline) {
        world.step(0.02f);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(probe->finished);
    EXPECT_GE(frames, 2) << "the answer arrives in a later frame than the one that asked";
    EXPECT_EQ(probe->error, "");
    EXPECT_EQ(probe->answer, "Username is valid;Password is valid;");
}

class WebHttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The certificate files must exist before the server is built, since its constructor is
        // given their paths.
        cert = test::makeSelfSignedCertificate(dir.path());
        server = std::make_unique<HttpTestServer>(cert.certificateFile, cert.keyFile);
        server->routes().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("over tls", "text/plain");
        });
        server->start();
    }
    // Declared first and so destroyed last: the directory with the certificate and key outlasts
    // the server and the world.
    test::TempDir dir{"skirmish-tls"};
    test::TestCertificate cert;
    std::unique_ptr<HttpTestServer> server;
    World world;
};

TEST_F(WebHttpsTest, HttpsWorksWithATrustedAuthorityAndRefusesAnUntrustedOne) {
    WebOptions trusting;
    // A self-signed certificate is its own issuer, so the server's certificate file can also be
    // given as the authority to trust.
    trusting.certificateAuthorityFile = cert.certificateFile;
    WebRequest good = world.system<WebClient>().get(server->url("/secure"), trusting);
    // The same address is asked with default options, so trust is the one difference between the
    // two requests, and accepting the certificate for the first must not carry over to the second.
    WebRequest untrusted = world.system<WebClient>().get(server->url("/secure"));
    ASSERT_TRUE(stepUntilDone(world, good));
    ASSERT_TRUE(stepUntilDone(world, untrusted));
    EXPECT_EQ(good.error(), "");
    EXPECT_EQ(good.text(), "over tls");
    EXPECT_NE(untrusted.error(), "") << "the system's authorities do not know a self-signed certificate";
    EXPECT_EQ(untrusted.text(), "");
}

}  // namespace
}  // namespace sk
