// A web request as the game sees it: done or not, the answer's text and the transport error. Sequences wait
// for it with `co_await request.wait();`. The handle is cheap to copy; all copies see the same request.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Sequence.h"

namespace sk {

// What the web client fills in as the request runs.
struct WebRequestState {
    std::string method;
    std::string url;
    bool done = false;
    bool cancelRequested = false;
    std::string text;   // the answer's body; empty on a transport error
    std::string error;  // the transport error; empty when the answer arrived
    long responseCode = 0;
};

class WebRequest {
public:
    WebRequest() = default;
    explicit WebRequest(std::shared_ptr<WebRequestState> state) : s_(std::move(state)) {}

    // A request that never started (the default handle) reads as done with an error.
    bool isDone() const { return !s_ || s_->done; }
    const std::string& text() const { return s_ ? s_->text : empty(); }
    const std::string& error() const { return s_ ? s_->error : notStarted(); }
    // The HTTP status when an answer arrived (the game does not look at it), else 0.
    long responseCode() const { return s_ ? s_->responseCode : 0; }
    const std::string& url() const { return s_ ? s_->url : empty(); }

    // For `co_await request.wait();` in a sequence: resumes in the first frame after the request ended.
    WaitUntil wait() const {
        return until([s = s_] { return !s || s->done; });
    }
    // Ends the request at the next poll with the error "cancelled"; nothing happens once it is done.
    void cancel() {
        if (s_ && !s_->done) s_->cancelRequested = true;
    }

private:
    static const std::string& empty() {
        static const std::string e;
        return e;
    }
    static const std::string& notStarted() {
        static const std::string e = "the request was never started";
        return e;
    }
    std::shared_ptr<WebRequestState> s_;
};

}  // namespace sk
