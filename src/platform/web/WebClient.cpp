// The web client on libcurl: one multi handle and one cookie share per world, easy handles per request.
#include "platform/web/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Runs HTTP requests side by side without blocking the frame. get() and post() build a shared
// state and pass it to start(), which either refuses it, leaving it done with an error, or
// configures an easy handle and hands it to the multi handle. poll() then drops cancelled
// requests, lets libcurl move data, and turns finished transfers into text or an error. The state
// is shared between the Transfer and the caller's handles, so it can outlive the transfer. The
// easy handle, header list and receive buffer belong to the Transfer, whose address libcurl holds
// meanwhile.
WebClient& Component::web() const {
    return world().system<WebClient>();
}

namespace {

// The first client built starts libcurl for the whole process and later ones skip it; this has to
// come before curl_multi_init and curl_share_init.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl reads 0 as "no limit"; a zero, negative or NaN setting takes the usual limit instead, so that a
// slip in configuration never makes a request wait forever.
long milliseconds(double seconds, double fallbackSeconds) {
    // Written as !(x > 0) because comparing NaN gives false, so NaN falls back too.
    if (!(seconds > 0)) seconds = fallbackSeconds;
    // 0.0004 s truncates to 0 ms and is raised to 1; anything above a day is cut to 86400000 ms
    // before the cast, so infinity cannot overflow it.
    return std::max(1L, static_cast<long>(std::min(seconds, 24.0 * 3600.0) * 1000.0));
}

// One request in flight.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<WebRequestState> state;
    std::string body;  // what arrives
    size_t maxBodyBytes = 0;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    // The easy handle goes first: libcurl only borrows the header list, which must last as long as
    // the handle may use it.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Counts bytes as they arrive, so the limit holds even when the server announces no length. A
    // body of exactly maxBodyBytes passes; the flag lets poll() tell this stop from other write
    // errors.
    if (t->body.size() + n > t->maxBodyBytes) {
        t->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

}  // namespace

struct WebClient::Impl {
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;

    // Handles leave the multi handle before they are cleaned up, and the share goes last because
    // libcurl refuses to free one still in use.
    ~Impl() {
        for (auto& [easy, t] : transfers)
            curl_multi_remove_handle(multi, easy);
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
        if (share) curl_share_cleanup(share);
    }
};

WebClient::WebClient(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    impl_->multi = curl_multi_init();
    impl_->share = curl_share_init();
    if (impl_->share) curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

WebClient::~WebClient() {
    // Whoever still holds a handle sees the request end rather than wait forever.
    for (auto& [easy, t] : impl_->transfers) {
        // Callers may keep the states after impl_ is destroyed, which happens once this body has
        // run and takes the transfers with it.
        t->state->done = true;
        t->state->text.clear();
        t->state->error = "cancelled: the world was closed";
    }
}

WebRequest WebClient::get(const std::string& url, const WebOptions& options) {
    auto s = std::make_shared<WebRequestState>();
    s->method = "GET";
    s->url = url;
    return start(std::move(s), nullptr, options);
}

WebRequest WebClient::post(const std::string& url, const WebForm& form, const WebOptions& options) {
    auto s = std::make_shared<WebRequestState>();
    s->method = "POST";
    s->url = url;
    std::string body = form.encoded();
    return start(std::move(s), &body, options);
}

WebRequest WebClient::start(std::shared_ptr<WebRequestState> state, const std::string* body,
                            const WebOptions& options) {
    // Captures `state` by reference, so start() must copy it into the Transfer rather than move
    // it: a later refusal still writes to it.
    auto refuse = [&](std::string why) {
        state->done = true;
        state->error = std::move(why);
        world_.log().info(
            str("web: ", state->method, " ", addressForLog(state->url), " refused: ", state->error));
        return WebRequest(state);
    };
    if (Status ok = checkWebAddress(state->url); !ok) return refuse(ok.error());
    if (!impl_->multi || !impl_->share) return refuse("the web library could not start");

    auto t = std::make_unique<Transfer>();
    t->state = state;
    t->maxBodyBytes = options.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy) return refuse("the web library could not start a request");
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, state->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // checkWebAddress saw only the first address; this holds redirect targets to the same schemes.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(options.connectTimeoutSeconds, WebOptions{}.connectTimeoutSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     milliseconds(options.totalTimeoutSeconds, WebOptions{}.totalTimeoutSeconds));
    // Lets libcurl give up early on an announced length; the clamp keeps a huge size_t from
    // turning negative in the signed type.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<size_t>(options.maxBodyBytes, INT64_MAX)));
    if (!options.certificateAuthorityFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, options.certificateAuthorityFile.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "skirmish/" SKIRMISH_VERSION);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    // The world's cookies: an empty cookie file turns the engine on without reading any file.
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    // No "Expect: 100-continue" round trip before a form body.
    t->headers = curl_slist_append(nullptr, "Expect:");
    if (!options.keepConnection) {
        t->headers = curl_slist_append(t->headers, "Connection: close");
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (body) {
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once; `body`
        // need not outlive this call.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS,
                         body->c_str());  // sends application/x-www-form-urlencoded
    }
    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK)
        return refuse("the web library could not queue the request");
    // The map holds the Transfer through a pointer, so the address given to libcurl stays the same
    // when the map grows.
    impl_->transfers.emplace(e, std::move(t));
    world_.log().debug(str("web: ", state->method, " ", addressForLog(state->url)));
    return WebRequest(state);
}

void WebClient::poll() {
    if (impl_->transfers.empty()) return;
    // Cancellations first, so that their handles leave before libcurl does more work on them.
    for (auto it = impl_->transfers.begin(); it != impl_->transfers.end();) {
        if (it->second->state->cancelRequested) {
            curl_multi_remove_handle(impl_->multi, it->first);
            it->second->state->done = true;
            it->second->state->error = "cancelled";
            it = impl_->transfers.erase(it);
        } else {
            ++it;
        }
    }
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Copied out now because msg is no longer valid after curl_multi_remove_handle.
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = impl_->transfers.find(easy);
        if (it == impl_->transfers.end()) continue;
        Transfer& t = *it->second;
        WebRequestState& s = *t.state;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        s.responseCode = status;
        // CURLE_OK means an answer arrived, whatever its status: a 404 page ends up in `text` with
        // `error` empty.
        if (code == CURLE_OK) {
            s.text = std::move(t.body);
            world_.log().debug(str("web: ", s.method, " ", addressForLog(s.url), " -> ", status, ", ",
                                   s.text.size(), " bytes"));
        } else {
            if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                s.error = str("the answer is larger than the limit of ", t.maxBodyBytes, " bytes");
            else
                s.error =
                    t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
            s.text.clear();
            world_.log().info(str("web: ", s.method, " ", addressForLog(s.url), " failed: ", s.error));
        }
        s.done = true;
        // Removal comes before the erase, whose Transfer destructor frees the easy handle; `t` and
        // `s` must not be used after it.
        curl_multi_remove_handle(impl_->multi, easy);
        impl_->transfers.erase(it);
    }
}

size_t WebClient::inFlight() const {
    return impl_->transfers.size();
}

void WebClient::clearCookies() {
    if (!impl_->share) return;
    // Cookie lists are changed through an easy handle attached to the share.
    CURL* e = curl_easy_init();
    if (!e) return;
    curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
    // "ALL" drops session and persistent cookies alike from the shared store; freeing this handle
    // leaves the share in place.
    curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
    curl_easy_cleanup(e);
}

}  // namespace sk
