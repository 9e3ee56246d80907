// WindowInput: SDL events into the engine's input snapshot.
#include "platform/window/WindowInput.h"

#include <SDL2/SDL.h>

#include "platform/input/KeyNames.h"

namespace sk {

namespace {
// Collects SDL events into input state that is handed over once per sample. handle updates the
// held keys and buttons, the pointer, and the summed motion and wheel, and appends to an ordered
// event list; keyName supplies the key strings it stores. sample then copies the lasting state and
// empties what belongs to one frame, so events must be handled before the sample that should show
// them.
std::string keyName(const SDL_Keysym& k) {
    // Keypad keys by their own names, so "[1]" and "1" stay apart.
    if (k.sym == SDLK_KP_ENTER) return "return";
    return canonicalKeyName(SDL_GetKeyName(k.sym));
}
}  // namespace

int WindowInput::buttonFromSdl(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

void WindowInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const std::string key = keyName(e.key.keysym);
            // A key without a name cannot be tracked as held, so both its press and its release
            // are dropped.
            if (key.empty()) return;
            const bool down = e.type == SDL_KEYDOWN;
            if (down) {
                if (e.key.repeat) return;  // held keys stay held; repeats type nothing new
                held_.insert(key);
                // Enter types a line break; SDL gives it no text event.
                events_.push_back(
                    {InputEvent::Type::KeyDown, key, key == "return" ? "\n" : "", 0, position_, 0});
            } else {
                held_.erase(key);
                events_.push_back({InputEvent::Type::KeyUp, key, "", 0, position_, 0});
            }
            return;
        }
        case SDL_TEXTINPUT:
            // Typed text arrives as a KeyDown with an empty key name, separate from the press
            // itself, and does not touch held_.
            events_.push_back({InputEvent::Type::KeyDown, "", e.text.text, 0, position_, 0});
            return;
        case SDL_MOUSEMOTION:
            position_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            // SDL counts downwards; our motion is positive upwards.
            delta_ += Vector2(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int b = buttonFromSdl(e.button.button);
            if (b < 0) return;
            // The position is updated first so that the event below carries the place of the
            // click, even if no motion event preceded it.
            position_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            mouse_[b] = down;
            events_.push_back(
                {down ? InputEvent::Type::MouseDown : InputEvent::Type::MouseUp, "", "", b, position_, 0});
            return;
        }
        case SDL_MOUSEWHEEL: {
            // The precise value keeps fractions that the integer loses: a touchpad step of 0.25
            // may come with y at 0.
            float notches = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            // A flipped wheel reports opposite signs; negating gives both settings the same
            // direction.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            scroll_ += notches;
            events_.push_back({InputEvent::Type::Scroll, "", "", 0, position_, notches});
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            return;
        default:
            return;
    }
}

// Adds a release event for each held key and button before clearing it, so readers of the event
// list see the same change as readers of the held state. A second call in a row adds nothing.
void WindowInput::releaseAll() {
    for (const auto& k : held_)
        events_.push_back({InputEvent::Type::KeyUp, k, "", 0, position_, 0});
    held_.clear();
    for (int b = 0; b < 3; ++b)
        if (mouse_[b]) {
            mouse_[b] = false;
            events_.push_back({InputEvent::Type::MouseUp, "", "", b, position_, 0});
        }
}

// A key pressed and released between two samples is missing from keysHeld but still shows in
// events.
void WindowInput::sample(const InputSnapshot&, InputSnapshot& next) {
    next.keysHeld = held_;
    for (int b = 0; b < 3; ++b)
        next.mouseHeld[b] = mouse_[b];
    next.mousePosition = position_;
    next.mouseDelta = delta_;
    next.scrollDelta = scroll_;
    next.events = std::move(events_);
    // A moved-from vector has unspecified contents, so it is cleared before reuse.
    events_.clear();
    // Motion and wheel are sums since the last sample; without the reset they would be counted
    // again next frame.
    delta_ = {0, 0};
    scroll_ = 0;
}

}  // namespace sk
