// WindowInput: the input source of a world played in a window. The window hands it SDL's events;
// each frame it gives the Input service the keys and buttons held (tracked from the events, since
// events pushed by a test never reach SDL's own keyboard state), pointer, motion, wheel and text.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/input/InputSource.h"

union SDL_Event;

namespace sk {

class WindowInput : public InputSource {
public:
    void sample(const InputSnapshot& previous, InputSnapshot& next) override;

    // One SDL event (keyboard, mouse, wheel, text, focus); others are ignored.
    void handle(const SDL_Event& event);
    // Everything is let go (the window lost the focus).
    void releaseAll();

    // SDL's mouse button number to ours: 1 left, 2 middle, 3 right become 0, 2, 1; -1 for others.
    static int buttonFromSdl(int sdlButton);

private:
    std::set<std::string> held_;
    bool mouse_[3] = {false, false, false};
    Vector2 position_{0, 0};
    Vector2 delta_{0, 0};
    float scroll_ = 0;
    std::vector<InputEvent> events_;
};

}  // namespace sk
