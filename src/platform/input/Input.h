// Input: the per-world keyboard, mouse, touch and axis service. It samples its source at the start of
// every frame, so "down this frame" and "up this frame" hold for exactly the frame they happened in.
// Code reads a world's input through that world: a component through its own (input().keyDown("space")),
// other code through the world it holds (world.system<Input>()).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/WorldSystem.h"
#include "platform/input/InputSource.h"

namespace sk {

class World;
class ScriptedInput;

// How a key-driven axis follows its keys: it moves toward the pressed direction at `sensitivity` units
// per second and back to 0 at `gravity` units per second; with `snap` a reversal starts from 0.
// A sensitivity of 0 or less makes the axis follow the keys at once.
struct AxisSettings {
    float sensitivity = 3;
    float gravity = 3;
    bool snap = true;
};

// The screen size a world starts with (the screen service can change it).
inline constexpr int kDefaultScreenWidth = 1280;
inline constexpr int kDefaultScreenHeight = 720;

class Input : public WorldSystem {
public:
    explicit Input(World& world);
    ~Input() override;

    // The source sampled every frame (none: nothing is ever pressed).
    void setSource(std::shared_ptr<InputSource> source);
    InputSource* source() const { return source_.get(); }
    // The source itself, to put back after another one has stood in for it.
    std::shared_ptr<InputSource> sharedSource() const { return source_; }
    // A scripted source, installed on first use if the world has no source yet.
    ScriptedInput& scripted();

    void beginFrame() override;

    // Keys by name (see KeyNames.h). An unknown name logs an error once and reads as not pressed.
    bool key(std::string_view name) const;
    bool keyDown(std::string_view name) const;
    bool keyUp(std::string_view name) const;
    bool anyKey() const { return !keyboardHeld_ && !now_.keysHeld.empty(); }
    bool anyKeyDown() const;
    // Mouse buttons 0 (left), 1 (right), 2 (middle).
    bool mouseButton(int button) const;
    bool mouseButtonDown(int button) const;
    bool mouseButtonUp(int button) const;
    // Pixels from the bottom-left corner, as camera screen points are.
    Vector2 mousePosition() const;
    // Pixels from the top-left corner, as the GUI places things.
    Vector2 pointer() const { return now_.mousePosition; }
    // "Horizontal" and "Vertical" (A/D, left/right; S/W, down/up; smoothed), "Mouse X" and "Mouse Y"
    // (mouse movement), "Mouse ScrollWheel" (wheel), each plus what the source drives directly.
    // Other names read only what the source drives. Values of the key axes stay within -1..1.
    float axis(const std::string& name) const;
    // The same without smoothing: -1, 0 or 1 from the keys, plus driven values.
    float axisRaw(const std::string& name) const;
    void setAxisSettings(const std::string& name, AxisSettings settings) { axisSettings_[name] = settings; }
    // The text typed this frame (UTF-8).
    const std::string& inputString() const { return typed_; }
    const std::vector<InputEvent>& events() const { return now_.events; }
    const std::vector<Touch>& touches() const { return now_.touches; }
    const InputSnapshot& snapshot() const { return now_; }
    // While a text field holds the keyboard, the keys belong to it: key reads, key edges and the key
    // axes answer as if nothing were pressed (typing "wasd" into the chat must not walk). The typed
    // text and the events stay, for the field itself. Set by the GUI at the end of each pass.
    void setKeyboardHeldByText(bool held) { keyboardHeld_ = held; }
    bool keyboardHeldByText() const { return keyboardHeld_; }
    // Kept in step by the screen service, to flip the pointer into bottom-left coordinates.
    void setScreenHeight(float height) { screenHeight_ = height; }

    // The touch-controls layer: on-screen sticks and buttons write virtual axes and keys, which the
    // touch reads below add to the devices'. Virtual key edges are taken against the previous frame.
    void setVirtualAxis(const std::string& name, float value) { virtualAxes_[name] = value; }
    void setVirtualKey(std::string_view name, bool held);
    float virtualAxis(const std::string& name) const;
    bool virtualKey(std::string_view name) const;
    bool virtualKeyDown(std::string_view name) const;
    bool virtualKeyUp(std::string_view name) const;
    // Device input plus the on-screen controls, as the game reads the touch-controls layer. The key
    // axes stay within -1..1; buttons 0 (fire) and 1 (aim) also read on-screen "mouse 0" and "mouse 1".
    float touchAxis(const std::string& name) const;
    bool touchKey(std::string_view name) const;
    bool touchKeyDown(std::string_view name) const;
    bool touchKeyUp(std::string_view name) const;
    bool touchMouseButton(int button) const;
    bool touchMouseButtonDown(int button) const;
    bool touchMouseButtonUp(int button) const;

private:
    std::string resolve(std::string_view name) const;
    float keyAxis(const std::string& name) const;

    World& world_;
    std::shared_ptr<InputSource> source_;
    ScriptedInput* scripted_ = nullptr;
    InputSnapshot previous_;
    InputSnapshot now_;
    std::set<std::string> downNow_, upNow_;
    bool mouseDown_[3] = {false, false, false};
    bool mouseUp_[3] = {false, false, false};
    std::string typed_;
    std::map<std::string, AxisSettings> axisSettings_;
    std::map<std::string, float> smoothed_;
    std::map<std::string, float> virtualAxes_;
    std::set<std::string> virtualKeys_, virtualKeysBefore_;
    mutable std::set<std::string> reportedUnknown_;
    float screenHeight_ = kDefaultScreenHeight;
    bool keyboardHeld_ = false;
};

}  // namespace sk
