// Timed sequences: C++20 coroutines owned by a component and resumed by the world after Update.
//
//   Sequence Respawn() { co_await seconds(3); Spawn(); }
//   startSequence(Respawn());
//
// A wait is a deadline on the world's clock: a loop of one-second waits fires every second exactly,
// however the frames fall. Deactivating the owner's object or destroying the owner ends its sequences
// where they stand; an exception ends only that sequence and is logged.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace sk {

class Component;
class World;
struct SequenceState;

struct WaitSeconds {
    double seconds;
};
struct WaitRealSeconds {
    double seconds;
};
struct WaitNextFrame {};
struct WaitUntil {
    std::function<bool()> ready;
};

// Scaled seconds on the world clock.
inline WaitSeconds seconds(double s) {
    return {s};
}
// Unscaled seconds: unaffected by the time scale (a paused game still counts them).
inline WaitRealSeconds realSeconds(double s) {
    return {s};
}
inline WaitNextFrame nextFrame() {
    return {};
}
// Resumes in the first frame in which ready() is true (checked once per frame).
// GCC 12 destroys temporaries of a co_await expression twice when they own something: a lambda that
// captures a shared_ptr or a string must not be written inside the co_await. Capture plain pointers or
// `this`, or name the wait first:  auto w = until(...); co_await std::move(w);
inline WaitUntil until(std::function<bool()> ready) {
    return {std::move(ready)};
}

enum class WaitKind { None, Seconds, RealSeconds, NextFrame, Until, Sequence };

// A running sequence as its starter sees it; empty once it ended.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::weak_ptr<SequenceState> s) : s_(std::move(s)) {}
    bool running() const;
    void stop();

private:
    friend struct SequencePromise;
    std::weak_ptr<SequenceState> s_;
};

class Sequence;

struct SequencePromise {
    WaitKind wait = WaitKind::None;
    double deadline = 0;
    int64_t waitFrame = 0;
    std::function<bool()> ready;
    std::weak_ptr<SequenceState> child;
    // The moment the sequence woke at; waits count from here, so they do not drift.
    double logicalTime = 0;
    double logicalRealTime = 0;
    SequenceState* state = nullptr;
    std::exception_ptr error;

    Sequence get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Awaiter {
        bool readyNow = false;
        bool await_ready() const noexcept { return readyNow; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
    Awaiter await_transform(WaitSeconds w);
    Awaiter await_transform(WaitRealSeconds w);
    Awaiter await_transform(WaitNextFrame);
    Awaiter await_transform(WaitUntil w);
    Awaiter await_transform(Sequence&& s);
    Awaiter await_transform(SequenceHandle h);

    int64_t currentFrame() const;
};

class [[nodiscard]] Sequence {
public:
    using promise_type = SequencePromise;
    using Handle = std::coroutine_handle<SequencePromise>;

    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (h_) h_.destroy();
    }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

// The scheduler's record of one started sequence.
struct SequenceState {
    Sequence::Handle handle;
    Component* owner = nullptr;
    std::weak_ptr<char> ownerLife;
    World* world = nullptr;
    std::string label;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
};

}  // namespace sk
