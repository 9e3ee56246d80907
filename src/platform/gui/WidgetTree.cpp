// The widget half of the GUI service: recording canvases into the display list, and dispatching the
// pointer, keyboard and touch events of a frame to the widgets the previous frame showed.
#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/InputField.h"
#include "platform/gui/PointerHandler.h"
#include "platform/gui/ScrollContent.h"
#include "platform/gui/Slider.h"
#include "platform/gui/TouchButton.h"
#include "platform/gui/TouchStick.h"
#include "platform/input/Input.h"

namespace sk {

namespace {

// Runs the widget tree in two halves that meet in the display list and in the rectangles stored in
// the widgets. recordWidgets walks down from the root canvases, places each active object and
// appends its draw items. beginFrame later matches new input against those items and rectangles,
// so nothing can be hit before it has been recorded, and a layout change counts for the pointer
// only after the next recording. Hover, press, focus and touch ownership carry over from one frame
// to the next.
constexpr float kWidgetScrollPixelsPerNotch = 20;
// A look pad reads like the mouse: one pixel of finger movement is 0.1 on its axes.
constexpr float kPadAxisPerPixel = 0.1f;

// Scales about the centre: x 0 and width 100 scaled by 0.5 become x 25 and width 50.
Rect scaled(const Rect& r, Vector2 s) {
    Vector2 c = r.center();
    return {c.x - r.width * s.x / 2, c.y - r.height * s.y / 2, r.width * s.x, r.height * s.y};
}

// Tells whether a press stops at this object or climbs to its parent. An enabled control counts
// even when its interactable flag is off, so it still keeps the press from what lies above it in
// the tree.
bool handles(GameObject* o) {
    for (auto& c : o->components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (dynamic_cast<PointerHandler*>(c.get()) || dynamic_cast<Button*>(c.get()) ||
            dynamic_cast<InputField*>(c.get()) || dynamic_cast<Slider*>(c.get()))
            return true;
    }
    return false;
}

// Gathers the handlers before calling the first, so a handler that adds components does not upset
// the loop over the component list. A null object is ignored.
template <class F>
void eachHandler(GameObject* o, F&& f) {
    if (!o) return;
    std::vector<PointerHandler*> hs;
    for (auto& c : o->components())
        if (c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get())) hs.push_back(h);
    for (auto* h : hs)
        f(*h);
}

}  // namespace

// Widgets of one object stay in the order they were added, which matters because the first enabled
// one decides where the object is placed.
void Gui::addWidget(Widget* w) {
    byObject_[w->gameObject()].push_back(w);
    if (w->role() == Widget::Role::Canvas) canvases_.push_back(w);
    if (w->role() == Widget::Role::Touch) touch_.push_back(w);
}

void Gui::removeWidget(Widget* w) {
    if (auto it = byObject_.find(w->gameObject()); it != byObject_.end()) {
        std::erase(it->second, w);
        // An object without widgets loses its entry, so the map, which is keyed by address, does
        // not hold on to destroyed objects.
        if (it->second.empty()) byObject_.erase(it);
    }
    auto gone = [w](const Ref<Widget>& r) { return !r || r.get() == w; };
    std::erase_if(canvases_, gone);
    std::erase_if(touch_, gone);
    if (focusedWidget_.get() == w) focusedWidget_.reset();
}

void Gui::setFocusedWidget(Widget* w) {
    Widget* old = focusedWidget_.get();
    if (old == w) return;
    focusedWidget_.reset(w);
    // The new focus is already stored here, so code run by endEdit sees it, and a repeated call
    // for the same widget returns at once.
    if (auto* field = dynamic_cast<InputField*>(old)) field->endEdit();
}

void Gui::recordWidgets() {
    const Display& d = world_.system<Display>();
    const Rect screen(0, 0, static_cast<float>(d.width()), static_cast<float>(d.height()));
    // The loop below uses the references without a null check.
    std::erase_if(canvases_, [](const Ref<Widget>& r) { return !r; });
    auto widgetsOf = [this](const GameObject* o) -> const std::vector<Widget*>* {
        auto it = byObject_.find(o);
        return it == byObject_.end() ? nullptr : &it->second;
    };
    // Picks the widget whose role, `rect` and anchor place the object. The object's other enabled
    // widgets are recorded in that same area.
    auto firstEnabled = [&](const GameObject* o) -> Widget* {
        if (auto* ws = widgetsOf(o))
            for (Widget* w : *ws)
                if (w->enabled()) return w;
        return nullptr;
    };
    std::vector<Canvas*> roots;
    for (auto& ref : canvases_) {
        auto* canvas = static_cast<Canvas*>(ref.get());
        if (!canvas->isActiveAndEnabled()) continue;
        // A canvas below another one is reached by the outer canvas's walk, and starting from it
        // as well would record it twice. The test does not ask whether the outer canvas is
        // enabled.
        bool nested = false;
        for (GameObject* up = canvas->gameObject()->parentObject(); up && !nested; up = up->parentObject())
            if (auto* ws = widgetsOf(up))
                for (Widget* w : *ws)
                    nested |= w->role() == Widget::Role::Canvas;
        if (!nested) roots.push_back(canvas);
    }
    // Stable, so canvases of equal order keep the order they were added in, and the later one wins
    // the hit test.
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });

    // `frame` is the area the rectangles of the object's widgets are laid out in (scaled by `scale`),
    // `bounds` the area anchored edges and filling widgets reach: the window for a canvas's widgets,
    // whose frame is the scaled reference area; the parent's rectangle for the others.
    std::function<void(GameObject*, Rect, Rect, Rect, Vector2, float, int, const Rect*)> walk =
        [&](GameObject* o, Rect frame, Rect bounds, Rect clip, Vector2 scale, float fontScale, int order,
            const Rect* placed) {
            // activeSelf is enough, because the walk comes down only through active parents and
            // the roots are checked with activeInHierarchy.
            if (!o->activeSelf() || o->destroying()) return;
            Widget* own = firstEnabled(o);
            const bool isCanvas = own && own->role() == Widget::Role::Canvas;
            const Vector2 localScale{o->transform()->localScale.x, o->transform()->localScale.y};
            Rect area = frame;
            Vector2 origin = frame.position();
            Rect childFrame = frame, childBounds = bounds;
            if (own && !isCanvas) {
                using Edge = WidgetAnchor::Edge;
                // With a frame 1280 wide at x 100 in a window 1480 wide, Start gives 0, End gives
                // 0 + 1480 - 1280 = 200 and Centre keeps 100.
                auto edge = [](Edge e, float f, float fSize, float b, float bSize) {
                    return e == Edge::Start ? b : e == Edge::End ? b + bSize - fSize : f;
                };
                origin = {edge(own->anchor.horizontal, frame.x, frame.width, bounds.x, bounds.width),
                          edge(own->anchor.vertical, frame.y, frame.height, bounds.y, bounds.height)};
                // A row of a scroll container has its place already, so the widget's position,
                // anchor and fill are passed over.
                if (placed)
                    area = *placed;
                else if (own->fill)
                    area = bounds;
                else
                    area = {origin.x + own->rect.x * scale.x, origin.y + own->rect.y * scale.y,
                            own->rect.width * scale.x, own->rect.height * scale.y};
                const Rect unscaled = area;
                area = scaled(area, localScale);
                childBounds = area;
                // With bounds 1480 wide at 0, a frame 1280 wide at 100 and a local scale of 0.5,
                // the area is 740 wide at 370 and the child frame 640 wide at 370 + 100 * 0.5 =
                // 420.
                if (own->fill && !placed) {
                    // Its children keep the frame it filled, shrunk with it about its centre.
                    childFrame = {area.x + (frame.x - unscaled.x) * localScale.x,
                                  area.y + (frame.y - unscaled.y) * localScale.y, frame.width * localScale.x,
                                  frame.height * localScale.y};
                } else {
                    // Frame and bounds are now the same rectangle, so an anchor on a child has no
                    // effect here.
                    childFrame = area;
                }
            } else if (isCanvas) {
                auto* canvas = static_cast<Canvas*>(own);
                const CanvasPlacement p = placeCanvas(canvas->referenceResolution, screen.size());
                canvas->referenceArea_ = p.area;
                canvas->scaleFactor_ = p.scale;
                area = screen;
                origin = screen.position();
                childFrame = p.area;
                childBounds = screen;
                // Replaces the inherited scale instead of multiplying it, since the reference area
                // was fitted to the whole window. A nested canvas still keeps the clip and the
                // order of its root.
                scale = {p.scale, p.scale};
                // Local scales are not multiplied into the font scale; it follows the canvas
                // alone.
                fontScale = p.scale;
            }
            // An object without a widget passes its frame on unchanged, but its local scale still
            // reaches its children here.
            const Vector2 childScale{scale.x * localScale.x, scale.y * localScale.y};
            ScrollContent* content = nullptr;
            if (auto* ws = widgetsOf(o)) {
                DrawItem base;
                base.source = o;
                base.canvasOrder = order;
                base.clip = clip;
                base.scale = fontScale;
                // Widgets record before the children are walked, so a parent's items come earlier
                // in the list and lie beneath.
                for (Widget* w : *ws) {
                    if (!w->enabled()) continue;
                    w->screenRect_ = area;
                    w->layoutOrigin_ = origin;
                    // The scale without the object's own local scale, which is what setScreenPoint
                    // has to undo.
                    w->layoutScale_ = scale;
                    w->placed_ = true;
                    w->record(list_, area, base);
                    // The cast rests on the role alone: a widget that answers Container must be a
                    // ScrollContent.
                    if (w->role() == Widget::Role::Container && !content)
                        content = static_cast<ScrollContent*>(w);
                }
            }
            if (content) {
                // Rows stack in child order from the top (or the left), inside the container's clip;
                // lengths, spacing, padding and the scroll offset are in the container's own pixels.
                Rect inner = clip.intersect(area);
                content->rowScale_ = childScale;
                float cursor = content->padding;
                const float pad = content->padding;
                // Walks a copy, so the loop stays valid if recording changes the child list.
                for (Transform* child : std::vector<Transform*>(o->transform()->children())) {
                    GameObject* co = child->gameObject();
                    if (!co->activeSelf() || co->destroying()) continue;
                    const Widget* cw = firstEnabled(co);
                    // A child with no enabled widget still takes a row, as wide as the container
                    // and 30 high. The division turns screen pixels into the container's own.
                    Rect cr = cw ? cw->rect : Rect{0, 0, area.width / childScale.x, 30};
                    Rect row;
                    if (content->horizontal) {
                        row = {
                            area.x + (cursor - content->scroll.x) * childScale.x, area.y + pad * childScale.y,
                            cr.width * childScale.x,
                            cr.height > 0 ? cr.height * childScale.y : area.height - 2 * pad * childScale.y};
                        cursor += cr.width + content->spacing;
                    } else {
                        // A width of 0 stretches the row across the container, less the padding on
                        // both sides.
                        row = {area.x + pad * childScale.x,
                               area.y + (cursor - content->scroll.y) * childScale.y,
                               cr.width > 0 ? cr.width * childScale.x : area.width - 2 * pad * childScale.x,
                               cr.height * childScale.y};
                        cursor += cr.height + content->spacing;
                    }
                    // The row serves as frame, bounds and fixed place at once, and `inner` cuts
                    // off what is scrolled out of the container.
                    walk(co, row, row, inner, childScale, fontScale, order, &row);
                }
                // Takes back the gap after the last row and adds the far padding. Two rows 30 high
                // with padding 5 and spacing 4 move the cursor 5, 39, 73 and give 73 - 4 + 5 = 74.
                // Without rows the sum can fall below 0, hence the floor.
                content->contentLength_ = std::max(0.f, cursor - content->spacing + content->padding);
                // The children were walked as rows above; going on would record them a second
                // time.
                return;
            }
            for (Transform* child : std::vector<Transform*>(o->transform()->children()))
                walk(child->gameObject(), childFrame, childBounds, clip, childScale, fontScale, order,
                     nullptr);
        };
    for (Canvas* c : roots) {
        GameObject* o = c->gameObject();
        if (!o->activeInHierarchy()) continue;
        walk(o, screen, screen, screen, {1, 1}, 1, c->sortingOrder, nullptr);
    }
}

void Gui::beginFrame() {
    dispatchWidgetEvents();
}

// Works in a fixed order: hover, then the input events one by one, then slider dragging, then
// touch controls.
void Gui::dispatchWidgetEvents() {
    Input& input = world_.system<Input>();
    // The topmost widget under a point in the last frame's list that takes pointer events.
    auto hitAt = [this](Vector2 p) -> GameObject* {
        // At equal canvas order the later item wins, as it was recorded on top. The point must
        // also lie inside the clip, so a row scrolled out of view cannot be hit.
        const DrawItem* best = nullptr;
        for (const auto& i : list_.items())
            if (i.isWidget() && i.raycastTarget && i.source && i.rect.contains(p) && i.clip.contains(p))
                if (!best || i.canvasOrder >= best->canvasOrder) best = &i;
        return best ? best->source.get() : nullptr;
    };
    // Climbs to the nearest object that handles input, so a press on a button's label goes to the
    // button.
    auto targetOf = [](GameObject* o) -> GameObject* {
        for (; o; o = o->parentObject())
            if (handles(o)) return o;
        return nullptr;
    };

    // Enter and exit, for every object on the chain above what the pointer is over.
    std::vector<Ref<GameObject>> chain;
    for (GameObject* o = hitAt(input.pointer()); o; o = o->parentObject())
        chain.push_back(o);
    auto inChain = [](const std::vector<Ref<GameObject>>& v, GameObject* o) {
        return std::any_of(v.begin(), v.end(), [o](const Ref<GameObject>& r) { return r.get() == o; });
    };
    std::vector<Ref<GameObject>> before = hovered_;
    hovered_ = chain;
    // Exits run from the innermost object outwards, then enters from the outermost inwards. A
    // panel in both chains hears nothing when the pointer moves between two of its children.
    for (auto& r : before)
        if (r && !inChain(chain, r.get())) eachHandler(r.get(), [](PointerHandler& h) { h.OnPointerExit(); });
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (*it && !inChain(before, it->get()))
            eachHandler(it->get(), [](PointerHandler& h) { h.OnPointerEnter(); });

    auto sliderAt = [](GameObject* o, Vector2 p) {
        if (!o) return;
        auto* s = o->GetComponent<Slider>();
        if (!s || !s->interactable || !s->isActiveAndEnabled()) return;
        const Rect& r = s->screenRect();
        // Covers a slider that has not been recorded yet, and keeps the division below valid.
        if (r.width <= 0) return;
        // A slider 200 wide at x 100 with range 0..10 reads 50 / 200 * 10 = 2.5 at x 150. Points
        // past the ends are clamped by setValue.
        s->setValue(s->minValue + (p.x - r.x) / r.width * (s->maxValue - s->minValue));
    };

    for (const auto& e : input.events()) {
        if (e.type == InputEvent::Type::MouseDown && e.button == 0) {
            GameObject* target = targetOf(hitAt(e.position));
            pressed_ = target;
            // A press anywhere but on a usable input field ends the edit in progress.
            InputField* field = target ? target->GetComponent<InputField>() : nullptr;
            if (field && field->interactable && field->isActiveAndEnabled())
                setFocusedWidget(field);
            else if (focusedWidget_)
                setFocusedWidget(nullptr);
            // The value is set first, so OnPointerDown handlers already see it.
            sliderAt(target, e.position);
            eachHandler(target, [](PointerHandler& h) { h.OnPointerDown(); });
        } else if (e.type == InputEvent::Type::MouseUp && e.button == 0) {
            GameObject* target = targetOf(hitAt(e.position));
            GameObject* pressed = pressed_.get();
            // Cleared before handlers run. The release goes to the object that was pressed,
            // wherever the pointer is by now.
            pressed_.reset();
            eachHandler(pressed, [](PointerHandler& h) { h.OnPointerUp(); });
            if (target && target == pressed) {
                // The button's click may destroy the object, so it is checked again before the
                // handlers hear of the click.
                Ref<GameObject> keep = target;
                if (auto* b = target->GetComponent<Button>()) b->click();
                if (keep) eachHandler(keep.get(), [](PointerHandler& h) { h.OnPointerClick(); });
            }
        } else if (e.type == InputEvent::Type::Scroll) {
            for (GameObject* o = hitAt(e.position); o; o = o->parentObject())
                if (auto* sc = o->GetComponent<ScrollContent>(); sc && sc->isActiveAndEnabled()) {
                    // In the container's own pixels, as its rows are laid out.
                    const float shown = sc->horizontal ? sc->screenRect().width / sc->rowScale_.x
                                                       : sc->screenRect().height / sc->rowScale_.y;
                    float limit = std::max(0.f, sc->contentLength() - shown);
                    float& axis = sc->horizontal ? sc->scroll.x : sc->scroll.y;
                    // With 500 pixels of content and 200 shown the limit is 300, and a scroll of
                    // -1 moves the offset from 0 to 20. The innermost container takes the scroll
                    // even when it is already at its end.
                    axis = std::clamp(axis - e.scroll * kWidgetScrollPixelsPerNotch, 0.f, limit);
                    break;
                }
        } else if (e.type == InputEvent::Type::KeyDown) {
            auto* field = dynamic_cast<InputField*>(focusedWidget_.get());
            // A disabled field keeps the focus but receives no keys.
            if (!field || !field->isActiveAndEnabled()) continue;
            if (e.key == "backspace")
                field->backspace();
            else if (e.character == "\n")
                setFocusedWidget(nullptr);  // Enter ends the edit
            else if (!e.character.empty() && e.character != "\t")
                field->type(e.character);
        }
    }
    // Dragging a slider follows the pointer while the button is held.
    if (input.mouseButton(0) && pressed_) sliderAt(pressed_.get(), input.pointer());

    // Touch controls: each finger (and the held mouse, as finger -1) is owned by the control it
    // pressed first, until it lifts.
    struct Finger {
        int id;
        Vector2 at;
        bool fresh;
    };
    std::vector<Finger> fingers;
    for (const auto& t : input.touches()) {
        // Only a finger that was not down last frame may take a control, so sliding onto a stick
        // does not grab it.
        bool fresh =
            std::none_of(touchesBefore_.begin(), touchesBefore_.end(), [&](int id) { return id == t.id; });
        fingers.push_back({t.id, t.position, fresh});
    }
    if (input.mouseButton(0) || input.mouseButtonDown(0))
        fingers.push_back({-1, input.pointer(), input.mouseButtonDown(0)});
    // Must follow the loop above, which compares against last frame's ids.
    touchesBefore_.clear();
    for (const auto& t : input.touches())
        touchesBefore_.push_back(t.id);

    std::erase_if(touch_, [](const Ref<Widget>& r) { return !r; });
    // Owners are released before new ones are chosen, so a control let go this frame can be taken
    // by another finger at once.
    for (auto it = touchOwners_.begin(); it != touchOwners_.end();) {
        bool alive =
            it->second && it->second->isActiveAndEnabled() &&
            std::any_of(fingers.begin(), fingers.end(), [&](const Finger& f) { return f.id == it->first; });
        it = alive ? std::next(it) : touchOwners_.erase(it);
    }
    for (const auto& f : fingers) {
        if (!f.fresh || touchOwners_.count(f.id)) continue;
        for (auto& ref : touch_) {
            Widget* w = ref.get();
            if (!w->isActiveAndEnabled() || !w->screenRect().contains(f.at)) continue;
            // A control has one owner. A second finger on it goes to the next free control under
            // that point, or to none.
            bool taken = std::any_of(touchOwners_.begin(), touchOwners_.end(),
                                     [w](const auto& kv) { return kv.second.get() == w; });
            if (taken) continue;
            touchOwners_[f.id] = w;
            break;
        }
    }
    for (auto& ref : touch_) {
        Widget* w = ref.get();
        const Finger* owner = nullptr;
        for (const auto& [id, who] : touchOwners_)
            if (who.get() == w)
                for (const auto& f : fingers)
                    if (f.id == id) owner = &f;
        if (auto* stick = dynamic_cast<TouchStick*>(w)) {
            // A disabled stick was already reset by its OnDisable.
            if (!stick->isActiveAndEnabled()) continue;
            Vector2 v{0, 0};
            if (owner && stick->relative) {
                // A look pad: the finger's movement this frame, scaled as mouse movement is.
                if (!owner->fresh && stick->tracking_) {
                    Vector2 d = owner->at - stick->last_;
                    v = {d.x * kPadAxisPerPixel, -d.y * kPadAxisPerPixel};
                }
                stick->last_ = owner->at;
                stick->tracking_ = true;
            } else if (owner) {
                const Rect& r = stick->screenRect();
                // A set range is in the stick's own pixels and is scaled to the screen. Otherwise
                // half the width counts, at least 1 to keep the division valid: on a stick 200
                // wide, 50 pixels right of centre read 0.5.
                float range =
                    stick->range > 0 ? stick->range * stick->layoutScale().x : std::max(1.f, r.width / 2);
                Vector2 d = owner->at - r.center();
                // Each axis is clamped by itself, so a far diagonal reads 1 on both. The y is
                // negated because the screen has y down.
                v = {Mathf::Clamp(d.x / range, -1.f, 1.f), Mathf::Clamp(-d.y / range, -1.f, 1.f)};
            }
            // The next finger must start afresh, not from where the last one lifted.
            if (!owner) stick->tracking_ = false;
            // Writes while a finger owns the stick and once more on the return to zero. An idle
            // stick writes nothing, so it does not overwrite another source of the same axes.
            if (v != stick->value_ || owner) {
                stick->value_ = v;
                input.setVirtualAxis(stick->horizontalAxis, v.x);
                input.setVirtualAxis(stick->verticalAxis, v.y);
            }
        } else if (auto* button = dynamic_cast<TouchButton*>(w)) {
            if (!button->isActiveAndEnabled()) continue;
            bool held = owner != nullptr;
            // Sets the key only when the state changes, so an idle button does not release a key
            // that something else holds.
            if (held != button->held_) {
                button->held_ = held;
                input.setVirtualKey(button->key, held);
            }
        }
    }
}

}  // namespace sk
