// The input service: sampling, edge flags, axes, and the touch-controls layer.
#include "platform/input/Input.h"

#include <algorithm>

#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/KeyNames.h"
#include "platform/input/ScriptedInput.h"

namespace sk {

namespace {
// Unity-like scale of mouse and wheel axes: one pixel of movement reads 0.1.
constexpr float kMouseAxisPerPixel = 0.1f;
constexpr float kWheelAxisPerNotch = 0.1f;
}  // namespace

// These entries are what makes beginFrame smooth the two key axes; an axis missing from
// axisSettings_ is not visited there.
Input::Input(World& world) : world_(world) {
    axisSettings_["Horizontal"] = {};
    axisSettings_["Vertical"] = {};
}

Input::~Input() = default;

// scripted_ is a non-owning view of source_, null when the source is of another kind, so the two
// must be changed together.
void Input::setSource(std::shared_ptr<InputSource> source) {
    source_ = std::move(source);
    scripted_ = dynamic_cast<ScriptedInput*>(source_.get());
}

// Any source that is not scripted is replaced, with a warning. Later calls return the same object
// until setSource installs another.
ScriptedInput& Input::scripted() {
    if (!scripted_) {
        if (source_) world_.log().warning("Input: replacing the world's input source with a scripted one");
        setSource(std::make_shared<ScriptedInput>());
    }
    return *scripted_;
}

void Input::beginFrame() {
    previous_ = std::move(now_);
    // A moved-from snapshot has unspecified contents, so it is rebuilt before the source fills it.
    // The source also gets the previous frame to work from.
    now_ = InputSnapshot{};
    if (source_) source_->sample(previous_, now_);

    downNow_.clear();
    upNow_.clear();
    typed_.clear();
    for (auto& k : now_.keysHeld)
        if (!previous_.keysHeld.count(k)) downNow_.insert(k);
    for (auto& k : previous_.keysHeld)
        if (!now_.keysHeld.count(k)) upNow_.insert(k);
    for (int b = 0; b < 3; ++b) {
        mouseDown_[b] = now_.mouseHeld[b] && !previous_.mouseHeld[b];
        mouseUp_[b] = !now_.mouseHeld[b] && previous_.mouseHeld[b];
    }
    // A press and release inside one frame still counts as down and up in that frame.
    for (auto& e : now_.events) {
        switch (e.type) {
            case InputEvent::Type::KeyDown:
                // An event without a key name adds its text but no key edge.
                if (!e.key.empty()) downNow_.insert(e.key);
                if (e.character != "\n")
                    typed_ += e.character;
                else
                    typed_ += "\n";
                break;
            case InputEvent::Type::KeyUp:
                if (!e.key.empty()) upNow_.insert(e.key);
                break;
            case InputEvent::Type::MouseDown:
                // Button numbers outside 0 to 2 are ignored, which keeps the index inside the
                // arrays.
                if (e.button >= 0 && e.button < 3) mouseDown_[e.button] = true;
                break;
            case InputEvent::Type::MouseUp:
                if (e.button >= 0 && e.button < 3) mouseUp_[e.button] = true;
                break;
            // The wheel is read from the snapshot's scrollDelta in axis, so the event needs no
            // handling here.
            case InputEvent::Type::Scroll:
                break;
        }
    }

    // Key axes follow their keys in unscaled time, so a paused game still reads its menus' keys.
    const float dt = world_.time().unscaledDeltaTime;
    for (auto& [name, s] : axisSettings_) {
        // While a text field holds the keyboard this is 0, so an axis that was pushed returns to
        // rest at its gravity rate instead of freezing.
        float raw = keyAxis(name);
        float& v = smoothed_[name];
        if (s.sensitivity <= 0) {
            v = raw;
            continue;
        }
        if (raw != 0) {
            // A negative product means the axis still leans the other way. With sensitivity 3 and
            // a step of 0.1 s, reversing from 1 gives -0.3 with snap and 0.7 without.
            if (s.snap && v * raw < 0) v = 0;
            v = Mathf::MoveTowards(v, raw, s.sensitivity * dt);
        } else {
            v = Mathf::MoveTowards(v, 0, s.gravity * dt);
        }
    }

    // Virtual keys changed after this copy differ from it until the next beginFrame, and that
    // difference is the edge. A key pressed and released between two copies therefore leaves none.
    virtualKeysBefore_ = virtualKeys_;
}

// Returns the canonical name, or an empty string for an unknown one. The set of reported names is
// mutable so that const reads can log each unknown name just once.
std::string Input::resolve(std::string_view name) const {
    std::string k = canonicalKeyName(name);
    if (k.empty()) {
        std::string n(name);
        if (reportedUnknown_.insert(n).second) world_.log().error(str("Input: no key is named \"", n, "\""));
    }
    return k;
}

bool Input::key(std::string_view name) const {
    if (keyboardHeld_) return false;
    std::string k = resolve(name);
    return !k.empty() && now_.keysHeld.count(k) > 0;
}
bool Input::keyDown(std::string_view name) const {
    if (keyboardHeld_) return false;
    std::string k = resolve(name);
    return !k.empty() && downNow_.count(k) > 0;
}
bool Input::keyUp(std::string_view name) const {
    if (keyboardHeld_) return false;
    std::string k = resolve(name);
    return !k.empty() && upNow_.count(k) > 0;
}
// Mouse presses count even while a text field holds the keyboard.
bool Input::anyKeyDown() const {
    return (!keyboardHeld_ && !downNow_.empty()) || mouseDown_[0] || mouseDown_[1] || mouseDown_[2];
}

bool Input::mouseButton(int b) const {
    return b >= 0 && b < 3 && now_.mouseHeld[b];
}
bool Input::mouseButtonDown(int b) const {
    return b >= 0 && b < 3 && mouseDown_[b];
}
bool Input::mouseButtonUp(int b) const {
    return b >= 0 && b < 3 && mouseUp_[b];
}

// The snapshot measures y from the top. With a screen height of 720, a pointer 20 pixels down
// reads 700.
Vector2 Input::mousePosition() const {
    return {now_.mousePosition.x, screenHeight_ - now_.mousePosition.y};
}

// Two keys for the same direction count once, and opposite directions cancel to 0.
float Input::keyAxis(const std::string& name) const {
    if (keyboardHeld_) return 0;
    auto held = [this](const char* k) { return now_.keysHeld.count(k) > 0; };
    if (name == "Horizontal")
        return (held("d") || held("right") ? 1.f : 0.f) - (held("a") || held("left") ? 1.f : 0.f);
    if (name == "Vertical")
        return (held("w") || held("up") ? 1.f : 0.f) - (held("s") || held("down") ? 1.f : 0.f);
    return 0;
}

float Input::axis(const std::string& name) const {
    float driven = 0;
    // The lookup uses find because operator[] would insert missing names and cannot be used in a
    // const method.
    if (auto it = now_.axes.find(name); it != now_.axes.end()) driven = it->second;
    if (name == "Mouse X") return now_.mouseDelta.x * kMouseAxisPerPixel + driven;
    if (name == "Mouse Y") return now_.mouseDelta.y * kMouseAxisPerPixel + driven;
    if (name == "Mouse ScrollWheel") return now_.scrollDelta * kWheelAxisPerNotch + driven;
    float keys = 0;
    if (auto it = smoothed_.find(name); it != smoothed_.end()) keys = it->second;
    if (name == "Horizontal" || name == "Vertical") return Mathf::Clamp(keys + driven, -1.f, 1.f);
    return keys + driven;
}

float Input::axisRaw(const std::string& name) const {
    float driven = 0;
    if (auto it = now_.axes.find(name); it != now_.axes.end()) driven = it->second;
    // Mouse and wheel axes are never smoothed, so both reads share one calculation.
    if (name == "Mouse X" || name == "Mouse Y" || name == "Mouse ScrollWheel") return axis(name);
    float keys = keyAxis(name);
    if (name == "Horizontal" || name == "Vertical") return Mathf::Clamp(keys + driven, -1.f, 1.f);
    return keys + driven;
}

// Storing the canonical name lets different spellings of one key meet in the same entry. Unknown
// names are dropped.
void Input::setVirtualKey(std::string_view name, bool held) {
    std::string k = resolve(name);
    if (k.empty()) return;
    if (held)
        virtualKeys_.insert(k);
    else
        virtualKeys_.erase(k);
}
float Input::virtualAxis(const std::string& name) const {
    auto it = virtualAxes_.find(name);
    return it == virtualAxes_.end() ? 0.f : it->second;
}
bool Input::virtualKey(std::string_view name) const {
    std::string k = resolve(name);
    return !k.empty() && virtualKeys_.count(k);
}
bool Input::virtualKeyDown(std::string_view name) const {
    std::string k = resolve(name);
    return !k.empty() && virtualKeys_.count(k) && !virtualKeysBefore_.count(k);
}
bool Input::virtualKeyUp(std::string_view name) const {
    std::string k = resolve(name);
    return !k.empty() && !virtualKeys_.count(k) && virtualKeysBefore_.count(k);
}

float Input::touchAxis(const std::string& name) const {
    // The sum is limited again because both parts can reach 1: a key at 1 with a stick at 0.5
    // reads 1, while a key at -1 with a stick at 1 reads 0.
    const float v = axis(name) + virtualAxis(name);
    const bool bounded = name == "Horizontal" || name == "Vertical";
    return bounded ? Mathf::Clamp(v, -1.f, 1.f) : v;
}
// On-screen keys still answer while a text field holds the keyboard, since only the device half is
// muted.
bool Input::touchKey(std::string_view n) const {
    return key(n) || virtualKey(n);
}
bool Input::touchKeyDown(std::string_view n) const {
    return keyDown(n) || virtualKeyDown(n);
}
bool Input::touchKeyUp(std::string_view n) const {
    return keyUp(n) || virtualKeyUp(n);
}
static std::string mouseKey(int b) {
    return str("mouse ", b);
}
bool Input::touchMouseButton(int b) const {
    // The range check comes before the name is built, so an invalid button number reads false
    // without logging an unknown key.
    return mouseButton(b) || (b >= 0 && b < 3 && virtualKey(mouseKey(b)));
}
bool Input::touchMouseButtonDown(int b) const {
    return mouseButtonDown(b) || (b >= 0 && b < 3 && virtualKeyDown(mouseKey(b)));
}
bool Input::touchMouseButtonUp(int b) const {
    return mouseButtonUp(b) || (b >= 0 && b < 3 && virtualKeyUp(mouseKey(b)));
}

Input& Component::input() const {
    return world().system<Input>();
}

}  // namespace sk
