// Screen, quality levels and cursor of one world.
#include "platform/gui/Display.h"

#include <algorithm>

#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace sk {

// Keeps one world's screen state and applies size and full-screen requests in two stages: the
// setters fill the pending fields, and beginFrame copies them to the live ones. The live height is
// also handed to the world's Input, at construction and after each applied request, so the two
// agree. Quality levels and the resolution list skip the pending stage and change at once.
Display& Component::display() const {
    return world().system<Display>();
}

Display::Display(World& world) : world_(world), width_(kDefaultScreenWidth), height_(kDefaultScreenHeight) {
    resolutions_ = {{800, 600, 60},  {1024, 768, 60}, {1280, 720, 60},
                    {1366, 768, 60}, {1600, 900, 60}, {1920, 1080, 60}};
    world_.system<Input>().setScreenHeight(static_cast<float>(height_));
}

void Display::beginFrame() {
    if (!pending_) return;
    pending_ = false;
    width_ = pendingWidth_;
    height_ = pendingHeight_;
    fullScreen_ = pendingFull_;
    // Counts applied requests, even one that repeats the current values.
    ++changes_;
    world_.system<Input>().setScreenHeight(static_cast<float>(height_));
}

void Display::setFullScreen(bool on) {
    // Pending sizes are stale unless a request is waiting. After setResolution(800, 600, false) in
    // the same frame, this keeps 800 x 600 and changes only the flag.
    if (!pending_) {
        pendingWidth_ = width_;
        pendingHeight_ = height_;
    }
    pendingFull_ = on;
    pending_ = true;
}

void Display::setResolution(int w, int h, bool full) {
    if (w < 1 || h < 1) {
        world_.log().error(str("Screen: refused resolution ", w, " x ", h));
        return;
    }
    pendingWidth_ = w;
    pendingHeight_ = h;
    pendingFull_ = full;
    pending_ = true;
}

void Display::setResolutions(std::vector<Resolution> list) {
    std::erase_if(list, [](const Resolution& r) { return r.width < 1 || r.height < 1; });
    std::sort(list.begin(), list.end(), [](const Resolution& a, const Resolution& b) {
        // Width decides first, then height; refresh rate is not compared.
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    resolutions_ = std::move(list);
}

void Display::setQualityLevel(int level, bool applyExpensiveChanges) {
    // With the six default names the range is 0 to 5, so stepping up from 5 stays at 5.
    quality_ = std::clamp(level, 0, static_cast<int>(qualityNames_.size()) - 1);
    expensive_ = applyExpensiveChanges;
}

}  // namespace sk
