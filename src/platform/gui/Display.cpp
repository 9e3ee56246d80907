// Screen, quality levels and cursor of one world.
#include "platform/gui/Display.h"

#include <algorithm>

#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"

namespace sk {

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
    ++changes_;
    world_.system<Input>().setScreenHeight(static_cast<float>(height_));
}

void Display::setFullScreen(bool on) {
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
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    resolutions_ = std::move(list);
}

void Display::setQualityLevel(int level, bool applyExpensiveChanges) {
    quality_ = std::clamp(level, 0, static_cast<int>(qualityNames_.size()) - 1);
    expensive_ = applyExpensiveChanges;
}

namespace {
Display* display() {
    World* w = World::current();
    return w ? &w->system<Display>() : nullptr;
}
}  // namespace

namespace Screen {
int width() {
    auto* d = display();
    return d ? d->width() : kDefaultScreenWidth;
}
int height() {
    auto* d = display();
    return d ? d->height() : kDefaultScreenHeight;
}
bool fullScreen() {
    auto* d = display();
    return d && d->fullScreen();
}
void setFullScreen(bool on) {
    if (auto* d = display()) d->setFullScreen(on);
}
void SetResolution(int w, int h, bool full) {
    if (auto* d = display()) d->setResolution(w, h, full);
}
std::vector<Resolution> resolutions() {
    auto* d = display();
    return d ? d->resolutions() : std::vector<Resolution>{};
}
Resolution currentResolution() {
    auto* d = display();
    return d ? d->currentResolution() : Resolution{};
}
}  // namespace Screen

namespace QualitySettings {
int GetQualityLevel() {
    auto* d = display();
    return d ? d->qualityLevel() : 0;
}
void SetQualityLevel(int level, bool expensive) {
    if (auto* d = display()) d->setQualityLevel(level, expensive);
}
void IncreaseLevel(bool expensive) {
    if (auto* d = display()) d->increaseQualityLevel(expensive);
}
void DecreaseLevel(bool expensive) {
    if (auto* d = display()) d->decreaseQualityLevel(expensive);
}
std::vector<std::string> names() {
    auto* d = display();
    return d ? d->qualityNames() : std::vector<std::string>{};
}
}  // namespace QualitySettings

namespace Cursor {
CursorLockMode lockState() {
    auto* d = display();
    return d ? d->cursorLock() : CursorLockMode::None;
}
void setLockState(CursorLockMode m) {
    if (auto* d = display()) d->setCursorLock(m);
}
bool visible() {
    auto* d = display();
    return !d || d->cursorVisible();
}
void setVisible(bool v) {
    if (auto* d = display()) d->setCursorVisible(v);
}
}  // namespace Cursor

}  // namespace sk
