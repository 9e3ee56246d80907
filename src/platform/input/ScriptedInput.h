// An input source driven by code: tests (and the demo's scripted players) press keys, move and click
// the mouse, type text and touch the screen; each call takes effect at the next frame.
#pragma once

#include <string>
#include <string_view>

#include "platform/input/InputSource.h"

namespace sk {

class ScriptedInput : public InputSource {
public:
    // Held from the next frame until released.
    void press(std::string_view key);
    void release(std::string_view key);
    void releaseAll();
    // Down and up within the next frame: "down this frame" and "up this frame" are both true, "held" is not.
    void tap(std::string_view key);
    // Types UTF-8 text in the next frame: one key press per character ("\n" presses Enter, "\b" Backspace).
    void type(std::string_view text);

    // Mouse position in top-left screen pixels; the move also counts as this frame's mouse delta.
    void moveMouse(Vector2 position);
    // Mouse movement without a position change (a locked cursor): +x right, +y up.
    void moveMouseBy(Vector2 delta);
    void mouseDown(int button = 0);
    void mouseUp(int button = 0);
    // Moves there, presses and releases within the next frame.
    void click(Vector2 position, int button = 0);
    void scroll(float notches);

    // A directly driven axis value (a stick), kept until changed.
    void setAxis(const std::string& name, float value);

    // Touches, by finger id.
    void touchDown(int id, Vector2 position);
    void touchMove(int id, Vector2 position);
    void touchUp(int id);

    void sample(const InputSnapshot& previous, InputSnapshot& next) override;

private:
    InputSnapshot pending_;
    std::string keyOrWarn(std::string_view key);
};

}  // namespace sk
