// Scripted input: calls accumulate into the next frame's snapshot.
#include "platform/input/ScriptedInput.h"

#include <algorithm>
#include <stdexcept>

#include "platform/input/KeyNames.h"

namespace sk {

namespace {
// Bytes of the UTF-8 character starting at text[i].
size_t utf8Length(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 0xE, so three. A stray continuation byte counts as one, which keeps the loop in type moving
    // forward.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A character cut off at the end of the text yields only the bytes that are there.
    return std::min(n, text.size() - i);
}
}  // namespace

std::string ScriptedInput::keyOrWarn(std::string_view key) {
    std::string k = canonicalKeyName(key);
    // A test that names a key that does not exist is wrong; say so at once.
    if (k.empty()) throw std::invalid_argument("ScriptedInput: no key is named \"" + std::string(key) + "\"");
    return k;
}

void ScriptedInput::press(std::string_view key) {
    std::string k = keyOrWarn(key);
    pending_.keysHeld.insert(k);
    // A one-character canonical name is also the text it types, so press("W") sends key "w" with
    // character "w". Longer names such as "tab" or "[3]" type nothing, apart from space and
    // return.
    std::string ch = k.size() == 1 ? k : k == "space" ? " " : k == "return" ? "\n" : "";
    pending_.events.push_back({InputEvent::Type::KeyDown, k, ch, 0, pending_.mousePosition, 0});
}

void ScriptedInput::release(std::string_view key) {
    std::string k = keyOrWarn(key);
    // The name is checked first, so an unknown key throws even here; a known key that is not held
    // adds no KeyUp.
    if (!pending_.keysHeld.count(k)) return;
    pending_.keysHeld.erase(k);
    pending_.events.push_back({InputEvent::Type::KeyUp, k, "", 0, pending_.mousePosition, 0});
}

void ScriptedInput::releaseAll() {
    // Loops over a copy because release erases from keysHeld, which would invalidate the iterator.
    for (const auto& k : std::set<std::string>(pending_.keysHeld))
        release(k);
    for (int b = 0; b < 3; ++b)
        if (pending_.mouseHeld[b]) mouseUp(b);
}

void ScriptedInput::tap(std::string_view key) {
    std::string k = keyOrWarn(key);
    std::string ch = k.size() == 1 ? k : k == "space" ? " " : k == "return" ? "\n" : "";
    // keysHeld is left alone, so tapping a key that press already holds leaves it held.
    pending_.events.push_back({InputEvent::Type::KeyDown, k, ch, 0, pending_.mousePosition, 0});
    pending_.events.push_back({InputEvent::Type::KeyUp, k, "", 0, pending_.mousePosition, 0});
}

void ScriptedInput::type(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8Length(text, i);
        std::string ch(text.substr(i, n));
        i += n;
        std::string key;
        // Each of the two characters presses Enter, so "\r\n" gives two presses.
        if (ch == "\n" || ch == "\r") {
            key = "return";
            ch = "\n";
        } else if (ch == "\b") {
            key = "backspace";
            ch = "";
        } else if (ch == " ") {
            key = "space";
        } else if (ch.size() == 1) {
            // The character keeps its case while the key loses it: "A" arrives as key "a" with
            // character "A". Multi-byte characters skip this branch and keep an empty key.
            key = canonicalKeyName(ch);  // "" for punctuation without a key name: the character still arrives
        }
        pending_.events.push_back({InputEvent::Type::KeyDown, key, ch, 0, pending_.mousePosition, 0});
        if (!key.empty())
            pending_.events.push_back({InputEvent::Type::KeyUp, key, "", 0, pending_.mousePosition, 0});
    }
}

void ScriptedInput::moveMouse(Vector2 position) {
    Vector2 d = position - pending_.mousePosition;
    // Screen y grows downwards but the delta's y grows upwards: moving from (10, 10) to (15, 30)
    // adds (5, -20). Several moves before one sample add up.
    pending_.mouseDelta += Vector2(d.x, -d.y);
    pending_.mousePosition = position;
}

void ScriptedInput::moveMouseBy(Vector2 delta) {
    pending_.mouseDelta += delta;
}

void ScriptedInput::mouseDown(int button) {
    if (button < 0 || button > 2) return;
    pending_.mouseHeld[button] = true;
    pending_.events.push_back({InputEvent::Type::MouseDown, "", "", button, pending_.mousePosition, 0});
}

void ScriptedInput::mouseUp(int button) {
    // The range test comes first because it guards the array index after it.
    if (button < 0 || button > 2 || !pending_.mouseHeld[button]) return;
    pending_.mouseHeld[button] = false;
    pending_.events.push_back({InputEvent::Type::MouseUp, "", "", button, pending_.mousePosition, 0});
}

void ScriptedInput::click(Vector2 position, int button) {
    if (button < 0 || button > 2) return;
    moveMouse(position);
    // mouseHeld is not changed: the button shows up in the events but not as held.
    pending_.events.push_back({InputEvent::Type::MouseDown, "", "", button, position, 0});
    pending_.events.push_back({InputEvent::Type::MouseUp, "", "", button, position, 0});
}

void ScriptedInput::scroll(float notches) {
    pending_.scrollDelta += notches;
    pending_.events.push_back({InputEvent::Type::Scroll, "", "", 0, pending_.mousePosition, notches});
}

void ScriptedInput::setAxis(const std::string& name, float value) {
    pending_.axes[name] = value;
}

void ScriptedInput::touchDown(int id, Vector2 position) {
    auto it = std::find_if(pending_.touches.begin(), pending_.touches.end(),
                           [id](const Touch& t) { return t.id == id; });
    // Keeps at most one touch per id. A repeated id moves the existing touch, and touchMove on an
    // id that is not down starts a new one.
    if (it == pending_.touches.end())
        pending_.touches.push_back({id, position});
    else
        it->position = position;
}

void ScriptedInput::touchMove(int id, Vector2 position) {
    touchDown(id, position);
}

void ScriptedInput::touchUp(int id) {
    std::erase_if(pending_.touches, [id](const Touch& t) { return t.id == id; });
}

void ScriptedInput::sample(const InputSnapshot&, InputSnapshot& next) {
    // The copy has to come before the clearing below, or the frame would lose its events. A press
    // and release between two samples leaves both events in next but no held key.
    next = pending_;
    // What lasts (held keys and buttons, the pointer, touches, driven axes) carries over; what happened
    // once (events, deltas) belongs to this frame only.
    pending_.events.clear();
    pending_.mouseDelta = {0, 0};
    pending_.scrollDelta = 0;
}

}  // namespace sk
