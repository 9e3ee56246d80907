// DemoWatcher: `skirmish demo --window`: the demo's match in a window through one bot's eyes; Tab
// follows the next bot. With a screenshot file it renders off-screen and stops after its frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/WindowClient.h"
#include "platform/core/Result.h"
#include "platform/input/InputSource.h"

namespace sk::app {

class DemoWatcher {
public:
    // Off-screen when there is a screenshot to write (or when asked).
    static Result<std::unique_ptr<DemoWatcher>> open(const std::string& screenshot, int frames,
                                                     bool offscreen = false);
    // One frame of the demo has passed; false once the window closed or the frames are done.
    bool frame(const std::vector<World*>& worlds);
    bool failed() const { return failed_; }
    // Which of the worlds is shown.
    size_t followed() const { return followed_; }

private:
    std::unique_ptr<WindowClient> client_;
    std::string screenshot_;
    int frames_ = 0, frame_ = 0;
    size_t followed_ = 0;
    bool failed_ = false;
    InputSnapshot last_;
};

}  // namespace sk::app
