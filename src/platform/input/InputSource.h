// Where a world's input comes from: a scripted source (tests), a bot, or a window. The input service
// asks its source for one snapshot at the start of every frame.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sk {

// Something that happened between two frames, in the order it happened. Positions are screen pixels
// from the top-left corner (the GUI's coordinates).
struct InputEvent {
    enum class Type { KeyDown, KeyUp, MouseDown, MouseUp, Scroll };
    Type type = Type::KeyDown;
    std::string key;        // canonical key name for key events ("space", "a", "return")
    std::string character;  // UTF-8 text a key press typed ("" for none; "\n" for Enter)
    int button = 0;         // mouse button for mouse events
    Vector2 position{0, 0};
    float scroll = 0;  // wheel notches for Scroll events, positive away from the user
};

struct Touch {
    int id = 0;
    Vector2 position{0, 0};  // top-left pixels
};

// The state of every device for one frame.
struct InputSnapshot {
    std::set<std::string> keysHeld;  // canonical names
    bool mouseHeld[3] = {false, false, false};
    Vector2 mousePosition{0, 0};  // top-left pixels
    Vector2 mouseDelta{0, 0};  // pixels moved this frame, +x right, +y up (also while the cursor is locked)
    float scrollDelta = 0;     // wheel notches this frame, positive away from the user
    std::vector<InputEvent> events;
    std::vector<Touch> touches;  // fingers down now
    // Axis values a source drives directly (a bot's stick), added to what the keys give.
    std::map<std::string, float> axes;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Fills `next` with the state for the frame that is starting. `previous` is last frame's snapshot.
    virtual void sample(const InputSnapshot& previous, InputSnapshot& next) = 0;
};

}  // namespace sk
