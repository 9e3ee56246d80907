// Gui: the per-world GUI service. It runs the immediate-mode controls called from OnGUI and the widget
// tree, and records both into the frame's display list, which is cleared when the GUI pass begins and
// complete after it. Widget pointer events (click, enter, exit, sliders, input fields, touch controls)
// are dispatched at the start of each frame against the previous frame's list. Game code calls the
// GUI and GUILayout functions (GUI.h), which address the current world's service.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"
#include "platform/gui/DisplayList.h"
#include "platform/gui/Event.h"
#include "platform/gui/GUILayoutOption.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/LayoutTree.h"
#include "platform/gui/StyleRef.h"
#include "platform/input/InputSource.h"

namespace sk {

class World;
class Component;
class GameObject;
class Widget;

enum class ScaleMode { StretchToFill, ScaleAndCrop, ScaleToFit };

class Gui : public WorldSystem {
public:
    explicit Gui(World& world);
    ~Gui() override;

    void beginFrame() override;
    void beginGUI() override;
    void beforeOnGUI(Component& component) override;
    void endGUI() override;

    // True between beginGUI and endGUI: drawing calls are only taken then.
    bool inPass() const { return inPass_; }
    // The service of the world whose OnGUI pass is running on this thread (null between passes): the
    // one the GUI and GUILayout calls draw into.
    static Gui* running();
    // The world the immediate-mode calls (GUI::, GUILayout::, text measures) answer for: the one whose
    // OnGUI pass runs, else the one being stepped (a style measured in Update); null outside any world.
    static World* answering();
    // Logs (once) that drawing was asked for outside the GUI pass.
    void reportOutsidePass();

    // The last complete frame's list (during the GUI pass: the list being recorded).
    const DisplayList& displayList() const { return list_; }
    const std::vector<int>& windowOrder() const { return windowOrder_; }
    std::vector<const DrawItem*> drawOrder() const { return list_.drawOrder(windowOrder_); }
    World& world() const { return world_; }

    // State of the pass; reset before each component's OnGUI (depth is kept per component).
    Color color{1, 1, 1, 1};
    Color contentColor{1, 1, 1, 1};
    Color backgroundColor{1, 1, 1, 1};
    bool enabled = true;
    bool changed = false;
    int depth() const { return depth_; }
    void setDepth(int d);
    const GUISkin& skin() const { return *skin_; }
    // A style of the skin in use by name (built-in ones stand in for names it lacks).
    const GUIStyle& style(const char* name) const;
    // null restores the built-in skin. A named skin is read from the content data "skins/<name>".
    void setSkin(const GUISkin* skin);
    // The skin a named skin stands for (read on first use and kept; the built-in look, with an error
    // logged once, when the data is missing or malformed).
    const GUISkin& skinNamed(const std::string& dataName);
    // Replaces a skin that only names its data by the skin itself (for code that reads its styles).
    void resolveSkin(GUISkin& skin);

    // Immediate-mode controls; rectangles are relative to the enclosing group, scroll view or window.
    void label(const Rect& r, const GUIContent& c, const StyleRef& s = {});
    void box(const Rect& r, const GUIContent& c, const StyleRef& s = {});
    bool button(const Rect& r, const GUIContent& c, const StyleRef& s = {});
    void drawTexture(const Rect& r, const std::string& texture, ScaleMode mode = ScaleMode::StretchToFill,
                     bool alphaBlend = true);
    std::string textField(const Rect& r, const std::string& text, int maxLength = -1, const StyleRef& s = {},
                          bool password = false);
    void beginGroup(const Rect& r, const GUIContent& c = {}, const StyleRef& s = {});
    void endGroup();
    Vector2 beginScrollView(const Rect& r, Vector2 position, const Rect& view);
    void endScrollView();
    Rect window(int id, const Rect& r, const std::function<void(int)>& contents, const GUIContent& title,
                const StyleRef& s = {});
    void bringWindowToFront(int id);
    void focusWindow(int id) { bringWindowToFront(id); }

    // Automatic layout.
    void beginArea(const Rect& r, const GUIContent& c = {}, const StyleRef& s = {});
    void endArea();
    void layoutLabel(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o);
    void layoutBox(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o);
    bool layoutButton(const GUIContent& c, const StyleRef& s, std::initializer_list<GUILayoutOption> o);
    std::string layoutTextField(const std::string& text, int maxLength, const StyleRef& s,
                                std::initializer_list<GUILayoutOption> o, bool password = false);
    void layoutTexture(const std::string& texture, std::initializer_list<GUILayoutOption> o);
    void beginLayoutGroup(bool horizontal, const GUIContent& c, const StyleRef& s,
                          std::initializer_list<GUILayoutOption> o);
    void endLayoutGroup(bool horizontal);
    Vector2 beginLayoutScrollView(Vector2 position, const StyleRef& s,
                                  std::initializer_list<GUILayoutOption> o);
    void endLayoutScrollView();
    void space(float pixels);
    void flexibleSpace();

    // Keyboard focus by control name.
    void setNextControlName(std::string name) { nextName_ = std::move(name); }
    void focusControl(const std::string& name);
    std::string focusedControlName() const;

    // This frame's events as OnGUI sees them.
    Event currentEvent() const;
    void useEvent(int index);

    // Widgets register themselves so the recorder and the event dispatcher can find canvases.
    void addWidget(Widget* w);
    void removeWidget(Widget* w);
    // The widget input field that has the keyboard, if any.
    Widget* focusedWidget() const { return focusedWidget_.get(); }
    void setFocusedWidget(Widget* w);

private:
    struct Frame {
        enum class Kind { Screen, Group, Scroll, Window, Area } kind = Kind::Screen;
        Rect rect;  // absolute rectangle of the frame
        Rect clip;  // absolute visible part
        Vector2 origin{0, 0};
        int root = -1;  // its layout root, made on the first layout call
        std::vector<int> open;
        int window = DrawItem::kNoWindow;
        RectOffset padding;
    };
    struct Seen {
        Rect rect;
        Rect clip;
        Vector2 content{0, 0};
        DrawKind kind;
        std::string text;
    };
    struct PendingEvent {
        InputEvent event;
        bool used = false;
    };

    const GUIStyle& styleFor(const StyleRef& s, const char* fallback);
    DrawItem makeItem(DrawKind kind, const GUIContent& c, const GUIStyle& style, bool background);
    int record(DrawItem item, const Rect& rel, int controlId, std::optional<Rect>& abs);
    int nextId() { return ++lastId_; }
    int layoutParent();
    int innermostOpenScroll();
    std::optional<Rect> previous(int id, DrawKind kind, const std::string& text, Rect* clip = nullptr,
                                 Vector2* content = nullptr) const;
    // A window in front of the control being drawn covers the point.
    bool covered(Vector2 p) const;
    bool buttonBehaviour(int id, std::optional<Rect> abs, Rect clip);
    std::string textFieldBehaviour(int id, const std::string& name, std::optional<Rect> abs, Rect clip,
                                   const std::string& text, int maxLength, bool& focused);
    Vector2 scrollBehaviour(std::optional<Rect> abs, Rect clip, Vector2 pos, Vector2 maxScroll);
    void pushFrame(Frame f);
    void popFrame(Frame::Kind expected, const char* what);
    void closeLayout(Frame& f);
    void closeAll(const char* why);
    void recordWidgets();
    void dispatchWidgetEvents();

    World& world_;
    DisplayList list_;
    LayoutTree layout_;
    std::vector<Frame> frames_;
    std::vector<PendingEvent> events_;
    std::unordered_map<int, Seen> seen_, seenNow_;
    std::vector<int> windowOrder_;
    int lastId_ = 0;
    int hot_ = 0;
    int keyboard_ = 0;
    bool keyboardDrawn_ = false;  // the field holding the keyboard was drawn in this pass
    std::string focusedName_;
    std::string nextName_;
    std::map<std::string, int> namedIds_;
    int depth_ = 0;
    const Component* component_ = nullptr;
    std::unordered_map<const Component*, std::pair<std::weak_ptr<char>, int>> depths_;
    GUISkin builtIn_;
    // The skin in use: the built-in one, a named one kept in skins_, or the caller's own (valid for
    // the component's OnGUI, which is as long as it is used).
    const GUISkin* skin_ = &builtIn_;
    std::map<std::string, std::shared_ptr<GUISkin>> skins_;
    std::vector<int> drawnWindows_;
    std::map<int, Rect> windowRects_;
    std::unordered_map<const GameObject*, std::vector<Widget*>> byObject_;
    std::vector<Ref<Widget>> canvases_, touch_;
    Ref<Widget> focusedWidget_;
    Ref<GameObject> pressed_;
    std::vector<Ref<GameObject>> hovered_;
    std::map<int, Ref<Widget>> touchOwners_;
    std::vector<int> touchesBefore_;
    bool inPass_ = false;
    bool reportedOutside_ = false;
    int windowId_ = DrawItem::kNoWindow;
    friend class WidgetRecorder;
};

}  // namespace sk
