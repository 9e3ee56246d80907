// Display: the world's screen (size, supported resolutions, full-screen flag), graphics quality levels
// and the cursor. Size and full-screen changes take effect at the start of the next frame, as a real
// window's do; until then the getters read the old values. Game code reaches its own world's display
// through its component (display().width()), other code through its world (w.system<Display>()).
#pragma once

#include <string>
#include <vector>

#include "platform/core/WorldSystem.h"

namespace sk {

class World;

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    bool operator==(const Resolution&) const = default;
};

enum class CursorLockMode { None, Locked, Confined };

class Display : public WorldSystem {
public:
    explicit Display(World& world);

    void beginFrame() override;

    int width() const { return width_; }
    int height() const { return height_; }
    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);
    // Sizes below 1 are refused (logged) and change nothing.
    void setResolution(int width, int height, bool fullScreen);
    const std::vector<Resolution>& resolutions() const { return resolutions_; }
    // What a window client reports it can show; kept sorted from smallest to largest.
    void setResolutions(std::vector<Resolution> list);
    Resolution currentResolution() const { return {width_, height_, 60}; }
    // Counts applied size or full-screen changes, so a window client can follow them.
    int changes() const { return changes_; }

    const std::vector<std::string>& qualityNames() const { return qualityNames_; }
    int qualityLevel() const { return quality_; }
    // Clamped to the levels there are.
    void setQualityLevel(int level, bool applyExpensiveChanges = true);
    void increaseQualityLevel(bool applyExpensiveChanges = false) {
        setQualityLevel(quality_ + 1, applyExpensiveChanges);
    }
    void decreaseQualityLevel(bool applyExpensiveChanges = false) {
        setQualityLevel(quality_ - 1, applyExpensiveChanges);
    }
    bool lastQualityChangeWasExpensive() const { return expensive_; }

    CursorLockMode cursorLock() const { return lock_; }
    void setCursorLock(CursorLockMode mode) { lock_ = mode; }
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorVisible(bool v) { cursorVisible_ = v; }

private:
    World& world_;
    int width_, height_;
    bool fullScreen_ = false;
    bool pending_ = false;
    int pendingWidth_ = 0, pendingHeight_ = 0;
    bool pendingFull_ = false;
    int changes_ = 0;
    std::vector<Resolution> resolutions_;
    std::vector<std::string> qualityNames_{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    int quality_ = 3;
    bool expensive_ = false;
    CursorLockMode lock_ = CursorLockMode::None;
    bool cursorVisible_ = true;
};

}  // namespace sk
