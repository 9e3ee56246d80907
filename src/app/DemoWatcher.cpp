// DemoWatcher: draws the followed bot's world after each demo frame.
#include "app/DemoWatcher.h"

#include <cstdio>

#include "platform/render/ImageFile.h"
#include "platform/window/WindowInput.h"

namespace sk::app {

// Shows one world of the running demo in a window, or off-screen when a screenshot is wanted.
// Opening builds the window client and stores the frame limit. Each frame() call then polls the
// window, lets Tab move on to another world, draws the chosen one and, on the last frame, writes
// the picture.
Result<std::unique_ptr<DemoWatcher>> DemoWatcher::open(const std::string& screenshot, int frames,
                                                       bool offscreen) {
    WindowClient::Options o;
    o.window.offscreen = offscreen || !screenshot.empty();
    o.window.title = "Skirmish demo";
    o.sound = screenshot.empty();
    auto c = WindowClient::open(o);
    if (!c) return fail(c.error());
    auto w = std::make_unique<DemoWatcher>();
    w->client_ = std::move(*c);
    w->screenshot_ = screenshot;
    w->frames_ = frames;
    return w;
}

bool DemoWatcher::frame(const std::vector<World*>& worlds) {
    if (worlds.empty()) return false;
    if (!client_->pollEvents()) return false;
    // The bots play with their own input; the window's keys only choose whom to follow.
    InputSnapshot now;
    client_->input().sample(last_, now);
    for (const InputEvent& e : now.events)
        if (e.type == InputEvent::Type::KeyDown && e.key == "tab")
            followed_ = (followed_ + 1) % worlds.size();
    last_ = now;
    // The list may be shorter than on the last call, so the index is wrapped again before use: 4
    // becomes 1 when three worlds are left.
    followed_ %= worlds.size();
    client_->watch(*worlds[followed_]);
    ++frame_;
    const bool done = frames_ > 0 && frame_ >= frames_;
    // The argument is false just for the frame that is captured below.
    client_->drawFrame(!(done && !screenshot_.empty()));
    client_->playSound(0.02);
    if (done && !screenshot_.empty()) {
        if (Status s = writePng(screenshot_, client_->capture()); !s) {
            std::fprintf(stderr, "skirmish demo: %s\n", s.error().c_str());
            failed_ = true;
        } else {
            std::printf("wrote %s after %d frames\n", screenshot_.c_str(), frame_);
        }
    }
    return !done;
}

}  // namespace sk::app
