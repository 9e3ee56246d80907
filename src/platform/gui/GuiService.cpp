// The immediate-mode half of the GUI service: controls, groups, scroll views, windows, layout, focus.
#include "platform/gui/GuiService.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/input/Input.h"

namespace sk {

namespace {
// Turns immediate-mode calls into a display list and answers each call at once with a click, an
// edited text or a scroll position. A pass runs beginGUI, then beforeOnGUI ahead of each
// component's drawing, then endGUI. Calls draw into the innermost entry of frames_, which carries
// origin, clip and window, and take input by marking entries of events_ used. Laid-out controls
// get their place only when their frame closes, so they are hit-tested against the rectangles of
// the previous pass, kept in seen_. Ids link the passes: hot_ holds the pressed control, keyboard_
// the focused field.
constexpr float kScrollPixelsPerNotch = 20;

Color mul(const Color& a, const Color& b) {
    return a * b;
}

// Removes one whole character, not one byte: continuation bytes (10xxxxxx) are popped until the
// lead byte has gone too. For "é", stored as C3 A9, A9 keeps the loop going and C3 ends it. Empty
// text is left as it is.
void popUtf8(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}
}  // namespace

// Gives null unless a world is in its GUI pass and its Gui has begun one, so callers must check
// the result before drawing.
Gui* Gui::running() {
    World* w = World::inGuiPass();
    Gui* g = w ? w->findSystem<Gui>() : nullptr;
    return g && g->inPass() ? g : nullptr;
}

World* Gui::answering() {
    if (World* w = World::inGuiPass()) return w;
    // The one read of the current world the engine keeps. The immediate-mode calls are free functions
    // without a world to name (that is what makes them immediate-mode), and a component may ask one of
    // them outside its OnGUI (a style's size in Update, a skin set in Start): it is answered for the world
    // being stepped, which World::step makes current. Every service is reached through a named world.
    return World::current();
}

Gui::Gui(World& world) : world_(world) {
    // Input and the screen sample before the GUI dispatches widget events each frame.
    world_.system<Input>();
    world_.system<Display>();
    // Made by the first GUI call of a frame: that frame's pass has begun already.
    if (world_.inStep()) beginGUI();
}

// Logs once and then stays silent, since a stray call would otherwise repeat the error on every
// frame.
void Gui::reportOutsidePass() {
    if (reportedOutside_) return;
    reportedOutside_ = true;
    world_.log().error("GUI: drawing is only possible from OnGUI; calls outside it are ignored");
}

Gui::~Gui() = default;

// The depth is also stored for the component being drawn, so beforeOnGUI can restore it in the
// next pass. The life token goes with it because the key is only an address.
void Gui::setDepth(int d) {
    depth_ = d;
    if (component_) depths_[component_] = {component_->lifeToken(), d};
}

const GUIStyle& Gui::style(const char* name) const {
    return StyleRef().resolve(*skin_, builtIn_, name);
}

// Loads a skin on first request and keeps it in skins_. A missing or malformed table is cached as
// well, as a default GUISkin, so its error is logged once and later requests get the built-in
// look.
const GUISkin& Gui::skinNamed(const std::string& dataName) {
    auto it = skins_.find(dataName);
    if (it == skins_.end()) {
        auto loaded = std::make_shared<GUISkin>();
        const std::string table = "skins/" + dataName;
        if (const auto* json = world_.content().data(table)) {
            auto r = GUISkin::fromJson(*json, table);
            if (r)
                *loaded = std::move(*r);
            else
                world_.log().error("GUI: skin \"" + dataName + "\" is malformed: " + r.error());
        } else {
            world_.log().error("GUI: no skin \"" + dataName + "\" (content data \"" + table + "\")");
        }
        it = skins_.emplace(dataName, loaded).first;
    }
    return *it->second;
}

// Replaces the skin in place with a copy of the cached one. A skin that is not pending is left
// alone.
void Gui::resolveSkin(GUISkin& s) {
    if (s.pending()) s = skinNamed(s.dataName);
}

// Null goes back to the built-in skin. Otherwise only a pointer is kept, so the caller's skin must
// stay alive until the skin is set again or beforeOnGUI resets it.
void Gui::setSkin(const GUISkin* s) {
    if (!s) {
        skin_ = &builtIn_;
        return;
    }
    if (s->pending()) {
        // Called for its effect: it makes sure the cache has an entry, so the lookup below finds a
        // loaded skin. skin_ then points into the cache, not at the caller's pending object.
        skinNamed(s->dataName);
        skin_ = skins_[s->dataName].get();
        return;
    }
    skin_ = s;
}

const GUIStyle& Gui::styleFor(const StyleRef& s, const char* fallback) {
    return s.resolve(*skin_, builtIn_, fallback);
}

// Copies into the item all it needs from the style and the current GUI state, so later changes to
// color, enabled or depth affect only the controls drawn after them.
DrawItem Gui::makeItem(DrawKind kind, const GUIContent& c, const GUIStyle& style, bool background) {
    DrawItem i;
    i.kind = kind;
    i.text = c.text;
    i.texture = c.image;
    if (background) i.background = style.background;
    i.style = style.name;
    i.fontSize = style.effectiveFontSize();
    i.font = style.font.empty() ? skin_->font : style.font;
    i.alignment = style.alignment;
    i.padding = style.padding;
    // Either side can turn markup off: literal content stays literal even in a style that allows
    // rich text.
    i.richText = style.richText && !c.literal;
    i.wordWrap = style.wordWrap;
    i.color = mul(color, backgroundColor);
    // The text takes both contentColor and the overall color, while the background above takes
    // backgroundColor and color. Changing color therefore tints the whole control.
    i.textColor = mul(mul(style.textColor, contentColor), color);
    i.depth = depth_;
    i.enabled = enabled;
    i.window = frames_.empty() ? DrawItem::kNoWindow : frames_.back().window;
    if (!frames_.empty()) i.clip = frames_.back().clip;
    return i;
}

// Looks only at the layout groups of the current frame, from the innermost outwards, and gives -1
// when none is a scroll view. A group or area begun inside a scroll view has its own frame and so
// starts with none.
int Gui::innermostOpenScroll() {
    const Frame& f = frames_.back();
    for (auto it = f.open.rbegin(); it != f.open.rend(); ++it)
        if (layout_.isScroll(*it)) return *it;
    return -1;
}

// Finds where a control was in the last pass. Ids can shift when controls come or go, so kind and
// text must match too: if id 5 was "Buy" and is now "Sell", there is no result, and a click meant
// for the one does not reach the other.
std::optional<Rect> Gui::previous(int id, DrawKind kind, const std::string& text, Rect* clip,
                                  Vector2* content) const {
    auto it = seen_.find(id);
    if (it == seen_.end() || it->second.kind != kind || it->second.text != text) return std::nullopt;
    if (clip) *clip = it->second.clip;
    if (content) *content = it->second.content;
    return it->second.rect;
}

// Adds an item placed by an explicit rectangle and sets abs to its screen position. Items with
// controlId 0 are not entered in seenNow_ and take no input.
int Gui::record(DrawItem item, const Rect& rel, int controlId, std::optional<Rect>& abs) {
    Frame& f = frames_.back();
    item.controlId = controlId;
    if (int scroll = innermostOpenScroll(); scroll >= 0) {
        // Inside a laid-out scroll view the position is known only once the view is placed.
        int index = list_.add(std::move(item));
        layout_.addAnchored(scroll, index, rel, controlId);
        if (controlId) {
            const DrawItem& d = list_.at(index);
            // The rectangle and clip are left empty here; closeLayout fills them in once the
            // scroll view has been placed.
            seenNow_[controlId] = {{}, {}, {}, d.kind, d.text};
            Rect clip;
            // Last pass's place stands in for the one not known yet. It stays empty for a control
            // that is new in this pass, which therefore cannot be hit until the next one.
            abs = previous(controlId, d.kind, d.text, &clip);
        }
        return index;
    }
    item.rect = rel.translated(f.origin);
    abs = item.rect;
    int index = list_.add(std::move(item));
    if (controlId) {
        const DrawItem& d = list_.at(index);
        seenNow_[controlId] = {d.rect, d.clip, {}, d.kind, d.text};
    }
    return index;
}

// windowOrder_ runs from back to front. With the order {3, 7}, a control in window 3 is covered
// wherever window 7 contains the point, while one in window 7 is covered by nothing.
bool Gui::covered(Vector2 p) const {
    // Windows in front of the control's own window (all of them, for a control outside windows).
    const int own = frames_.empty() ? DrawItem::kNoWindow : frames_.back().window;
    auto self = std::find(windowOrder_.begin(), windowOrder_.end(), own);
    auto from = self == windowOrder_.end() ? windowOrder_.begin() : std::next(self);
    return std::any_of(from, windowOrder_.end(), [&](int other) {
        auto it = windowRects_.find(other);
        return other != own && it != windowRects_.end() && it->second.contains(p);
    });
}

// A click needs a press and a release on the same control. hot_ carries the press over to later
// passes, and because events are handled in order, both can also arrive in one pass. A control
// with no known place, or a disabled one, reacts to nothing.
bool Gui::buttonBehaviour(int id, std::optional<Rect> abs, Rect clip) {
    if (!abs || !enabled) return false;
    // Cutting by the clip keeps the part of a control that is scrolled or grouped out of view from
    // being pressed.
    const Rect hit = abs->intersect(clip);
    bool clicked = false;
    for (auto& pe : events_) {
        if (pe.used) continue;
        const InputEvent& e = pe.event;
        if (e.type == InputEvent::Type::MouseDown && e.button == 0 && hit.contains(e.position) &&
            !covered(e.position)) {
            hot_ = id;
            pe.used = true;
        } else if (e.type == InputEvent::Type::MouseUp && e.button == 0 && hot_ == id) {
            // The release is taken even when the pointer has left the control; the press then ends
            // without a click.
            hot_ = 0;
            pe.used = true;
            if (hit.contains(e.position) && !covered(e.position)) clicked = true;
        }
    }
    if (clicked) changed = true;
    return clicked;
}

// Handles focus first and typing second, so a press and the keys after it can work in the same
// pass. Returns the edited text and leaves the caller's string untouched.
std::string Gui::textFieldBehaviour(int id, const std::string& name, std::optional<Rect> abs, Rect clip,
                                    const std::string& text, int maxLength, bool& focused) {
    if (!name.empty()) {
        namedIds_[name] = id;
        // Moves focus to the id this name has now. It also completes a focusControl call made
        // before the field was drawn, when keyboard_ was -1.
        if (name == focusedName_ && keyboard_ != 0) keyboard_ = id;
    }
    if (abs && enabled) {
        const Rect hit = abs->intersect(clip);
        for (auto& pe : events_) {
            if (pe.used || pe.event.type != InputEvent::Type::MouseDown || pe.event.button != 0) continue;
            if (hit.contains(pe.event.position) && !covered(pe.event.position)) {
                keyboard_ = id;
                focusedName_ = name;
                pe.used = true;
            } else if (keyboard_ == id) {
                // A press elsewhere drops the focus but is not marked used, so the control under
                // the pointer can still take it.
                keyboard_ = 0;
                focusedName_.clear();
            }
        }
    }
    std::string out = text;
    if (keyboard_ == id && enabled) {
        for (auto& pe : events_) {
            if (pe.used || pe.event.type != InputEvent::Type::KeyDown) continue;
            const InputEvent& e = pe.event;
            if (e.key == "backspace") {
                popUtf8(out);
                pe.used = true;
            } else if (!e.character.empty() && e.character != "\n" && e.character != "\t") {
                // Enter is left for the OnGUI code to see: a single-line field does not take it.
                if (maxLength < 0 || utf8Count(out) < static_cast<size_t>(maxLength)) out += e.character;
                // Marked used even when the field is full, so the character does not go on to the
                // OnGUI code.
                pe.used = true;
            }
        }
    }
    focused = keyboard_ == id;
    // Tells endGUI that a focused field was really drawn in this pass; without it the keyboard
    // would not be held for the text.
    if (focused && enabled) keyboardDrawn_ = true;
    if (out != text) changed = true;
    return out;
}

// One notch moves 20 pixels, and a positive scroll moves towards the top: from y = 50, a scroll of
// 1 gives 30. The clamp runs even without events, so a position passed in out of range comes back
// corrected.
Vector2 Gui::scrollBehaviour(std::optional<Rect> abs, Rect clip, Vector2 pos, Vector2 maxScroll) {
    if (abs && enabled) {
        const Rect hit = abs->intersect(clip);
        for (auto& pe : events_) {
            if (pe.used || pe.event.type != InputEvent::Type::Scroll || !hit.contains(pe.event.position))
                continue;
            pos.y -= pe.event.scroll * kScrollPixelsPerNotch;
            pe.used = true;
        }
    }
    // The inner max keeps the upper bound from going below zero when the content is smaller than
    // the view, as std::clamp needs ordered bounds. Such a view stays at 0.
    pos.x = std::clamp(pos.x, 0.f, std::max(0.f, maxScroll.x));
    pos.y = std::clamp(pos.y, 0.f, std::max(0.f, maxScroll.y));
    return pos;
}

// --- Plain controls ---

void Gui::label(const Rect& r, const GUIContent& c, const StyleRef& s) {
    std::optional<Rect> abs;
    record(makeItem(DrawKind::Label, c, styleFor(s, "label"), true), r, 0, abs);
}

void Gui::box(const Rect& r, const GUIContent& c, const StyleRef& s) {
    std::optional<Rect> abs;
    record(makeItem(DrawKind::Box, c, styleFor(s, "box"), true), r, 0, abs);
}

bool Gui::button(const Rect& r, const GUIContent& c, const StyleRef& s) {
    const int id = nextId();
    DrawItem item = makeItem(DrawKind::Button, c, styleFor(s, "button"), true);
    // A name set for the next control is taken and emptied in one step, so it cannot pass on to
    // the control after this one.
    item.controlName = std::exchange(nextName_, {});
    std::optional<Rect> abs;
    Rect clip = frames_.back().clip;
    int index = record(std::move(item), r, id, abs);
    // record() gives back only the rectangle, so inside a laid-out scroll view the clip of the
    // last pass has to be fetched as well.
    if (innermostOpenScroll() >= 0) previous(id, DrawKind::Button, c.text, &clip);
    bool clicked = buttonBehaviour(id, abs, clip);
    list_.at(index).hot = hot_ == id;
    return clicked;
}

void Gui::drawTexture(const Rect& r, const std::string& texture, ScaleMode, bool alphaBlend) {
    DrawItem item;
    item.kind = DrawKind::Texture;
    item.texture = texture;
    item.color = color;
    // Without blending, the tint's own alpha is dropped and the texture is drawn with a full one.
    if (!alphaBlend) item.color.a = 1;
    item.depth = depth_;
    item.enabled = enabled;
    item.window = frames_.back().window;
    item.clip = frames_.back().clip;
    std::optional<Rect> abs;
    record(std::move(item), r, 0, abs);
}

std::string Gui::textField(const Rect& r, const std::string& text, int maxLength, const StyleRef& s,
                           bool password) {
    const int id = nextId();
    std::string name = std::exchange(nextName_, {});
    DrawItem item = makeItem(DrawKind::TextField, GUIContent(text), styleFor(s, "textfield"), true);
    item.controlName = name;
    // The display list never holds a password in the clear.
    item.text = password ? std::string(utf8Count(text), '*') : text;
    std::optional<Rect> abs;
    Rect clip = frames_.back().clip;
    int index = record(std::move(item), r, id, abs);
    seenNow_[id].text = "";  // a field is found again by its place, whatever it holds
    // record() searched by the drawn text, but fields are stored with empty text, so the place is
    // looked up again with "".
    if (innermostOpenScroll() >= 0) abs = previous(id, DrawKind::TextField, "", &clip);
    bool focused = false;
    std::string out = textFieldBehaviour(id, name, abs, clip, text, maxLength, focused);
    DrawItem& d = list_.at(index);
    // The item was added before the keys were handled; writing the text again shows this pass's
    // typing without a frame of delay.
    d.text = password ? std::string(utf8Count(out), '*') : out;
    d.focused = focused;
    return out;
}

void Gui::pushFrame(Frame f) {
    frames_.push_back(std::move(f));
}

// Places everything laid out in the frame and writes the final rectangles into seenNow_, where the
// next pass will find them. Does nothing for a frame that never used layout.
void Gui::closeLayout(Frame& f) {
    if (f.root < 0) return;
    // The first entry of open is the root itself, so a balanced frame has exactly one left.
    if (f.open.size() > 1) world_.log().error("GUILayout: a layout group was begun but never ended");
    layout_.resolve(f.root, list_, f.clip, [this](const LayoutTree::Placed& p) {
        auto it = seenNow_.find(p.controlId);
        if (it == seenNow_.end()) return;
        it->second.rect = p.rect;
        it->second.clip = p.clip;
        it->second.content = p.contentSize;
    });
    // Back to no layout, so the next layout call in this frame starts a fresh root. The screen
    // frame relies on this, as it is closed after one component and used again by the next.
    f.root = -1;
    f.open.clear();
}

// The first frame is the screen and is never popped here. An End that does not match the innermost
// Begin is reported and changes nothing, so the frame stays open until its own End or closeAll.
void Gui::popFrame(Frame::Kind expected, const char* what) {
    if (frames_.size() <= 1 || frames_.back().kind != expected) {
        world_.log().error(str("GUI: End", what, " without a matching Begin", what));
        return;
    }
    closeLayout(frames_.back());
    frames_.pop_back();
}

// Closes from the innermost frame outwards and keeps the screen frame, of which only the layout is
// finished.
void Gui::closeAll(const char* why) {
    if (frames_.size() > 1) world_.log().error(str("GUI: groups, areas or scroll views left open ", why));
    while (frames_.size() > 1) {
        closeLayout(frames_.back());
        frames_.pop_back();
    }
    if (!frames_.empty()) closeLayout(frames_.front());
}

// Children are positioned from the group's top left corner and clipped to the part of it that its
// parent shows. The box is drawn before the frame is pushed, because its rectangle is relative to
// the parent.
void Gui::beginGroup(const Rect& r, const GUIContent& c, const StyleRef& s) {
    const Frame& parent = frames_.back();
    Rect abs = r.translated(parent.origin);
    if (!c.text.empty() || !c.image.empty() || !s.isDefault()) box(r, c, s.isDefault() ? StyleRef("box") : s);
    Frame f;
    f.kind = Frame::Kind::Group;
    f.rect = abs;
    f.clip = parent.clip.intersect(abs);
    f.origin = abs.position();
    f.window = parent.window;
    pushFrame(std::move(f));
}

void Gui::endGroup() {
    popFrame(Frame::Kind::Group, "Group");
}

Vector2 Gui::beginScrollView(const Rect& r, Vector2 position, const Rect& view) {
    const int id = nextId();
    const Frame& parent = frames_.back();
    Rect abs = r.translated(parent.origin);
    // The furthest scroll is the content size less the visible size: content 300 high in a view of
    // 100 can scroll by 200.
    Vector2 pos = scrollBehaviour(abs, parent.clip, position, {view.width - r.width, view.height - r.height});
    DrawItem item = makeItem(DrawKind::ScrollView, {}, style("scrollview"), true);
    std::optional<Rect> unused;
    record(std::move(item), r, id, unused);
    Frame f;
    f.kind = Frame::Kind::Scroll;
    f.rect = abs;
    f.clip = parent.clip.intersect(abs);
    // Shifts the content against the scroll. With the view at (10, 20), scrolled by (0, 30) and a
    // content area starting at (0, 0), a child at (5, 40) lands on screen at (15, 30).
    f.origin = abs.position() - pos - view.position();
    f.window = parent.window;
    pushFrame(std::move(f));
    return pos;
}

void Gui::endScrollView() {
    popFrame(Frame::Kind::Scroll, "ScrollView");
}

// Runs the contents at once, inside a frame of their own, so their calls are drawn relative to the
// window. The rectangle is in screen coordinates: the origin of an enclosing group is not added.
Rect Gui::window(int id, const Rect& r, const std::function<void(int)>& contents, const GUIContent& title,
                 const StyleRef& s) {
    const GUIStyle& style = styleFor(s, "window");
    // An id not seen in the last pass goes to the end of the order, which is the front.
    if (std::find(windowOrder_.begin(), windowOrder_.end(), id) == windowOrder_.end())
        windowOrder_.push_back(id);
    // endGUI forgets the order and rectangle of windows that are not in this list.
    drawnWindows_.push_back(id);
    // A press inside a window brings it to the front (the press still reaches its controls), unless a
    // window already in front of it covers that point.
    for (auto& pe : events_) {
        if (pe.used || pe.event.type != InputEvent::Type::MouseDown || !r.contains(pe.event.position))
            continue;
        auto self = std::find(windowOrder_.begin(), windowOrder_.end(), id);
        bool covered = std::any_of(std::next(self), windowOrder_.end(), [&](int other) {
            auto it = windowRects_.find(other);
            return it != windowRects_.end() && it->second.contains(pe.event.position);
        });
        if (!covered) bringWindowToFront(id);
    }
    windowRects_[id] = r;
    const int outerWindow = windowId_;
    windowId_ = id;
    Frame f;
    f.kind = Frame::Kind::Window;
    f.rect = r;
    // Clipped by the screen and not by the enclosing frame, so a window begun inside a group can
    // reach beyond it.
    f.clip = frames_.front().clip.intersect(r);
    f.origin = r.position();
    f.window = id;
    f.padding = style.padding;
    DrawItem item = makeItem(DrawKind::Window, title, style, true);
    // makeItem filled in the window and clip of the enclosing frame; both are replaced by the
    // window's own values.
    item.window = id;
    item.rect = r;
    item.clip = frames_.front().clip;
    list_.add(std::move(item));
    pushFrame(std::move(f));
    if (contents) contents(id);
    // Whatever the contents left open is closed with the window.
    while (frames_.size() > 1 && frames_.back().kind != Frame::Kind::Window) {
        world_.log().error("GUI: a group inside a window was left open");
        closeLayout(frames_.back());
        frames_.pop_back();
    }
    popFrame(Frame::Kind::Window, "Window");
    // Restored rather than cleared, so a window drawn from within another one gives the outer its
    // id back.
    windowId_ = outerWindow;
    return r;
}

void Gui::bringWindowToFront(int id) {
    std::erase(windowOrder_, id);
    windowOrder_.push_back(id);
}

// --- Layout ---

int Gui::layoutParent() {
    Frame& f = frames_.back();
    if (f.root < 0) {
        Rect inner{f.rect.x + f.padding.left, f.rect.y + f.padding.top, f.rect.width - f.padding.horizontal(),
                   f.rect.height - f.padding.vertical()};
        f.root = layout_.addRoot(inner, {});
        f.open = {f.root};
    }
    return f.open.back();
}

void Gui::beginArea(const Rect& r, const GUIContent& c, const StyleRef& s) {
    const Frame& parent = frames_.back();
    Rect abs = r.translated(parent.origin);
    RectOffset padding;
    if (!c.text.empty() || !c.image.empty() || !s.isDefault()) {
        const GUIStyle& style = styleFor(s, "box");
        padding = style.padding;
        box(r, c, style);
    }
    Frame f;
    f.kind = Frame::Kind::Area;
    f.rect = abs;
    f.clip = parent.clip.intersect(abs);
    f.origin = abs.position();
    f.window = parent.window;
    f.padding = padding;
    pushFrame(std::move(f));
    // Called for its effect: the area gets its layout root even if nothing is laid out in it.
    layoutParent();
}

void Gui::endArea() {
    popFrame(Frame::Kind::Area, "Area");
}

void Gui::layoutLabel(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o) {
    const GUIStyle& style = styleFor(s, "label");
    int parent = layoutParent();
    int index = list_.add(makeItem(DrawKind::Label, c, style, true));
    layout_.addLeaf(parent, style.CalcSize(c), style, LayoutTree::sizing(&style, o), index, 0);
}

void Gui::layoutBox(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o) {
    const GUIStyle& style = styleFor(s, "box");
    int parent = layoutParent();
    int index = list_.add(makeItem(DrawKind::Box, c, style, true));
    layout_.addLeaf(parent, style.CalcSize(c), style, LayoutTree::sizing(&style, o), index, 0);
}

void Gui::layoutTexture(const std::string& texture, std::initializer_list<GUILayoutOption> o) {
    int parent = layoutParent();
    DrawItem item;
    item.kind = DrawKind::Texture;
    item.texture = texture;
    item.color = color;
    item.depth = depth_;
    item.window = frames_.back().window;
    item.clip = frames_.back().clip;
    int index = list_.add(std::move(item));
    GUIStyle none;
    layout_.addLeaf(parent, {0, 0}, none, LayoutTree::sizing(&none, o), index, 0);
}

// The button is added to the layout now but placed when the frame closes, so the click test uses
// the place it had in the last pass. A new button, or one whose text has just changed, cannot be
// clicked for one pass.
bool Gui::layoutButton(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o) {
    const GUIStyle& style = styleFor(s, "button");
    const int id = nextId();
    int parent = layoutParent();
    DrawItem item = makeItem(DrawKind::Button, c, style, true);
    item.controlName = std::exchange(nextName_, {});
    item.controlId = id;
    int index = list_.add(std::move(item));
    layout_.addLeaf(parent, style.CalcSize(c), style, LayoutTree::sizing(&style, o), index, id);
    seenNow_[id] = {{}, {}, {}, DrawKind::Button, c.text};
    Rect clip;
    auto abs = previous(id, DrawKind::Button, c.text, &clip);
    bool clicked = buttonBehaviour(id, abs, clip);
    list_.at(index).hot = hot_ == id;
    return clicked;
}

std::string Gui::layoutTextField(const std::string& text, int maxLength, const StyleRef& s,
                                 std::initializer_list<GUILayoutOption> o, bool password) {
    const GUIStyle& style = styleFor(s, "textfield");
    const int id = nextId();
    std::string name = std::exchange(nextName_, {});
    int parent = layoutParent();
    DrawItem item = makeItem(DrawKind::TextField, GUIContent(text), style, true);
    item.controlName = name;
    item.controlId = id;
    item.text = password ? std::string(utf8Count(text), '*') : text;
    int index = list_.add(std::move(item));
    // Measured from the text in the list, so a password field is sized by its asterisks and not by
    // what they hide.
    layout_.addLeaf(parent, style.CalcSize(GUIContent(list_.at(index).text)), style,
                    LayoutTree::sizing(&style, o), index, id);
    seenNow_[id] = {{}, {}, {}, DrawKind::TextField, ""};
    Rect clip;
    auto abs = previous(id, DrawKind::TextField, "", &clip);
    bool focused = false;
    std::string out = textFieldBehaviour(id, name, abs, clip, text, maxLength, focused);
    DrawItem& d = list_.at(index);
    d.text = password ? std::string(utf8Count(out), '*') : out;
    d.focused = focused;
    return out;
}

// Without a style or text the group only arranges its children. Text alone brings in the skin's
// box style, and the background item is added before the children's items.
void Gui::beginLayoutGroup(bool horizontal, const GUIContent& c, const StyleRef& s,
                           std::initializer_list<GUILayoutOption> o) {
    int parent = layoutParent();
    const GUIStyle* style = s.isDefault() ? nullptr : &styleFor(s, "box");
    int background = -1;
    if (style || !c.text.empty()) {
        const GUIStyle& bs = style ? *style : this->style("box");
        background = list_.add(makeItem(DrawKind::Box, c, bs, true));
        if (!style) style = &bs;
    }
    LayoutTree::Sizing sizing = LayoutTree::sizing(nullptr, o);
    // Groups fill the width they are given unless told otherwise.
    bool widthGiven = std::any_of(o.begin(), o.end(), [](const GUILayoutOption& x) {
        return x.type == GUILayoutOption::Type::Width || x.type == GUILayoutOption::Type::ExpandWidth;
    });
    // Only the presence of a width option counts, whatever its value: any Width or ExpandWidth
    // given by the caller turns this default off.
    if (!widthGiven) sizing.stretchW = true;
    int node = layout_.beginGroup(parent, horizontal, style, sizing, background);
    // From here on layoutParent gives this node, until endLayoutGroup takes it off.
    frames_.back().open.push_back(node);
}

void Gui::endLayoutGroup(bool horizontal) {
    Frame& f = frames_.back();
    if (f.open.size() <= 1 || layout_.isScroll(f.open.back())) {
        world_.log().error(
            str("GUILayout: End", horizontal ? "Horizontal" : "Vertical", " without a matching Begin"));
        return;
    }
    f.open.pop_back();
}

// The content size is known only after layout, so scrolling is limited by the sizes of the last
// pass.
Vector2 Gui::beginLayoutScrollView(Vector2 position, const StyleRef& s,
                                   std::initializer_list<GUILayoutOption> o) {
    const int id = nextId();
    int parent = layoutParent();
    const GUIStyle& style = styleFor(s, "scrollview");
    Rect clip;
    Vector2 content{0, 0};
    auto last = previous(id, DrawKind::ScrollView, "", &clip, &content);
    Vector2 maxScroll{0, 0};
    if (last) maxScroll = {content.x - last->width, content.y - last->height};
    // In the first pass there is nothing to measure, so the huge limit lets the caller's position
    // through instead of resetting it to 0. Negative values are still raised to 0.
    Vector2 pos = scrollBehaviour(last, clip, position, last ? maxScroll : Vector2{1e9f, 1e9f});
    DrawItem item = makeItem(DrawKind::ScrollView, {}, style, true);
    item.controlId = id;
    int index = list_.add(std::move(item));
    LayoutTree::Sizing sizing = LayoutTree::sizing(&style, o);
    bool w = false, h = false;
    for (auto& x : o) {
        w |= x.type == GUILayoutOption::Type::Width || x.type == GUILayoutOption::Type::ExpandWidth;
        h |= x.type == GUILayoutOption::Type::Height || x.type == GUILayoutOption::Type::ExpandHeight;
    }
    if (!w) sizing.stretchW = true;
    if (!h) sizing.stretchH = true;
    int node = layout_.beginScroll(parent, pos, &style, sizing, index, id);
    seenNow_[id] = {{}, {}, {}, DrawKind::ScrollView, ""};
    frames_.back().open.push_back(node);
    return pos;
}

void Gui::endLayoutScrollView() {
    Frame& f = frames_.back();
    // A scroll view can be ended only while it is the innermost open group; otherwise the call is
    // logged and nothing is closed.
    if (f.open.size() <= 1 || !layout_.isScroll(f.open.back())) {
        world_.log().error("GUILayout: EndScrollView without a matching BeginScrollView");
        return;
    }
    f.open.pop_back();
}

void Gui::space(float pixels) {
    layout_.addSpace(layoutParent(), pixels);
}
void Gui::flexibleSpace() {
    layout_.addFlexible(layoutParent());
}

// --- Focus and events ---

void Gui::focusControl(const std::string& name) {
    focusedName_ = name;
    if (name.empty()) {
        keyboard_ = 0;
        return;
    }
    auto it = namedIds_.find(name);
    keyboard_ = it != namedIds_.end() ? it->second : -1;  // -1: taken when the control is drawn
}

// Gives the requested name even while the focus is still waiting for its control to be drawn.
std::string Gui::focusedControlName() const {
    return keyboard_ != 0 ? focusedName_ : std::string();
}

Event Gui::currentEvent() const {
    auto make = [](const InputEvent& e, int index) {
        Event out;
        using T = InputEvent::Type;
        out.type = e.type == T::KeyDown     ? EventType::KeyDown
                   : e.type == T::KeyUp     ? EventType::KeyUp
                   : e.type == T::MouseDown ? EventType::MouseDown
                   : e.type == T::MouseUp   ? EventType::MouseUp
                                            : EventType::ScrollWheel;
        out.keyCode = e.key;
        out.character = e.character;
        out.button = e.button;
        out.mousePosition = e.position;
        out.delta = e.scroll;
        // The position in events_, by which Event::Use finds the original again, since the caller
        // holds only a copy.
        out.index = index;
        return out;
    };
    // Key presses first (what OnGUI code looks for), then releases, then the pointer's events.
    for (auto wanted : {InputEvent::Type::KeyDown, InputEvent::Type::KeyUp})
        for (size_t i = 0; i < events_.size(); ++i)
            if (!events_[i].used && events_[i].event.type == wanted)
                return make(events_[i].event, static_cast<int>(i));
    // Reached when no key event is left, so this gives the oldest unused pointer event.
    for (size_t i = 0; i < events_.size(); ++i)
        if (!events_[i].used) return make(events_[i].event, static_cast<int>(i));
    return Event{};
}

void Gui::useEvent(int index) {
    if (index >= 0 && static_cast<size_t>(index) < events_.size())
        events_[static_cast<size_t>(index)].used = true;
}

Event Event::current() {
    Gui* g = Gui::running();
    return g ? g->currentEvent() : Event{};
}

// Marks the shared entry as well as this copy, so controls drawn later skip it and the next
// Event::current() moves on to another event.
void Event::Use() {
    if (Gui* g = Gui::running()) g->useEvent(index);
    type = EventType::Used;
}

// --- The pass ---

void Gui::beginGUI() {
    list_.clear();
    layout_.clear();
    seenNow_.clear();
    namedIds_.clear();
    drawnWindows_.clear();
    // Ids start over in each pass, which lets a control be matched with itself in the last one as
    // long as the calls before it stay the same.
    lastId_ = 0;
    keyboardDrawn_ = false;
    nextName_.clear();
    frames_.clear();
    const Display& d = world_.system<Display>();
    Frame screen;
    screen.rect = Rect(0, 0, static_cast<float>(d.width()), static_cast<float>(d.height()));
    screen.clip = screen.rect;
    frames_.push_back(screen);
    events_.clear();
    // Copied with a used flag of their own, so taking an event here leaves Input's list as it was.
    for (const auto& e : world_.system<Input>().events())
        events_.push_back({e, false});
    component_ = nullptr;
    depth_ = 0;
    color = contentColor = backgroundColor = Color{1, 1, 1, 1};
    enabled = true;
    changed = false;
    skin_ = &builtIn_;
    inPass_ = true;
}

// Gives each component a fresh state, so colours, skin or open groups left by one do not leak into
// the next. The leftovers are closed first, while the previous component's layout can still be
// placed.
void Gui::beforeOnGUI(Component& c) {
    closeAll("at the end of an OnGUI");
    color = contentColor = backgroundColor = Color{1, 1, 1, 1};
    enabled = true;
    changed = false;
    skin_ = &builtIn_;
    nextName_.clear();
    component_ = &c;
    depth_ = 0;
    auto it = depths_.find(&c);
    if (it != depths_.end()) {
        // A new component may sit at the address of a destroyed one. The depth is restored only if
        // the stored token is still alive and is this component's; otherwise the stale entry is
        // dropped.
        if (!it->second.first.expired() && it->second.first.lock() == c.lifeToken())
            depth_ = it->second.second;
        else
            depths_.erase(it);
    }
}

// The order matters: closing the frames writes the last rectangles into seenNow_, which must
// happen before it becomes seen_.
void Gui::endGUI() {
    closeAll("at the end of the GUI pass");
    component_ = nullptr;
    recordWidgets();
    // A window not drawn in this pass loses its place in the order and its rectangle, so it no
    // longer covers anything, and it returns at the front when drawn again.
    std::erase_if(windowOrder_, [this](int id) {
        return std::find(drawnWindows_.begin(), drawnWindows_.end(), id) == drawnWindows_.end();
    });
    std::erase_if(windowRects_, [this](const auto& kv) {
        return std::find(drawnWindows_.begin(), drawnWindows_.end(), kv.first) == drawnWindows_.end();
    });
    // A release that no control took ends any press; so does the pressed control's disappearance.
    for (auto& pe : events_)
        if (!pe.used && pe.event.type == InputEvent::Type::MouseUp && pe.event.button == 0) hot_ = 0;
    if (hot_ && !seenNow_.count(hot_)) hot_ = 0;
    seen_ = std::move(seenNow_);
    seenNow_.clear();
    inPass_ = false;
    // A field keeps the keys from the game only while it is on screen: one that stopped being drawn
    // (its window closed) must not leave the game deaf.
    world_.system<Input>().setKeyboardHeldByText(keyboardDrawn_ || focusedWidget_.get() != nullptr);
}

}  // namespace sk
