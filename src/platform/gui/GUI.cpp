// The GUI and GUILayout calls: thin forwards to the GUI service of the world they answer for.
#include "platform/gui/GUI.h"

#include "platform/core/World.h"

namespace sk {

namespace {
// The service whose GUI pass is running: that of the world whose components' OnGUI is being called,
// whichever world another piece of code made current meanwhile. Outside of a pass, drawing calls do
// nothing (the current world's service notes the mistake once) and questions go to the current world.
World* passWorld() {
    return Gui::answering();
}
// Finds the service for drawing calls and property writes. A service already running wins;
// otherwise the answering world's service is fetched and accepted only while its pass is open. On
// null, the wrappers below draw nothing and hand their input back.
Gui* gui() {
    if (Gui* running = Gui::running()) return running;
    World* w = passWorld();
    if (!w) return nullptr;
    Gui& g = w->system<Gui>();  // made by the first GUI call of a frame, which begins its pass
    // Tested only after the fetch, because making the service can itself begin the pass. Testing
    // earlier would turn away the first GUI call of a frame.
    if (!g.inPass()) {
        g.reportOutsidePass();
        return nullptr;
    }
    return &g;
}
// For questions that may be asked at any time.
Gui* anyGui() {
    // Unlike gui(), this neither requires an open pass nor reports one missing, so reads between
    // passes still see the service's values. Null comes back only when there is no world.
    if (Gui* running = Gui::running()) return running;
    World* w = passWorld();
    return w ? &w->system<Gui>() : nullptr;
}
GUISkin& fallbackSkin() {
    // Lives as long as the thread, so the references that SkinProperty hands out from it stay
    // valid after the call returns.
    thread_local GUISkin skin;  // only read when no world is current
    return skin;
}
}  // namespace

namespace GUI {

// Serves color, contentColor and backgroundColor alike: `member` says which field of the service
// each object writes. Without an open pass the value is dropped.
ColorProperty& ColorProperty::operator=(const Color& c) {
    if (Gui* g = gui()) g->*member = c;
    return *this;
}
// Opaque white stands in when there is no world, because multiplying by it changes no colour.
ColorProperty::operator Color() const {
    Gui* g = anyGui();
    return g ? g->*member : Color{1, 1, 1, 1};
}
EnabledProperty& EnabledProperty::operator=(bool on) {
    if (Gui* g = gui()) g->enabled = on;
    return *this;
}
// Reads as enabled when there is no world; the test for null comes first, so g is never
// dereferenced then.
EnabledProperty::operator bool() const {
    Gui* g = anyGui();
    return !g || g->enabled;
}
DepthProperty& DepthProperty::operator=(int d) {
    if (Gui* g = gui()) g->setDepth(d);
    return *this;
}
DepthProperty::operator int() const {
    Gui* g = anyGui();
    return g ? g->depth() : 0;
}
// Null travels on to setSkin as a request for the built-in skin. The header's reference overload
// ends up here too, passing the skin's address.
SkinProperty& SkinProperty::operator=(const GUISkin* s) {
    if (Gui* g = gui()) g->setSkin(s);
    return *this;
}
const GUISkin& SkinProperty::get() const {
    Gui* g = anyGui();
    return g ? g->skin() : fallbackSkin();
}
// The fallback ignores `name` and gives the label style for every request. The dereference holds
// because the GUISkin constructor always stores "label".
const GUIStyle& SkinProperty::style(const char* name) const {
    Gui* g = anyGui();
    return g ? g->style(name) : *fallbackSkin().find("label");
}
ChangedProperty& ChangedProperty::operator=(bool on) {
    if (Gui* g = gui()) g->changed = on;
    return *this;
}
// Defaults to false without a world, the opposite of enabled, so code that reacts to an edit stays
// idle.
ChangedProperty::operator bool() const {
    Gui* g = anyGui();
    return g && g->changed;
}

void Label(const Rect& r, const GUIContent& c, const StyleRef& s) {
    if (Gui* g = gui()) g->label(r, c, s);
}
void Box(const Rect& r, const GUIContent& c, const StyleRef& s) {
    if (Gui* g = gui()) g->box(r, c, s);
}
// Without a service the result is false, so the action a caller puts behind the click does not run
// outside a pass.
bool Button(const Rect& r, const GUIContent& c, const StyleRef& s) {
    Gui* g = gui();
    return g && g->button(r, c, s);
}
void DrawTexture(const Rect& r, const std::string& t, ScaleMode m, bool a) {
    if (Gui* g = gui()) g->drawTexture(r, t, m, a);
}
// Handing `text` back matters for callers that write s = TextField(r, s): an empty result outside
// a pass would wipe their value.
std::string TextField(const Rect& r, const std::string& text, int maxLength, const StyleRef& s) {
    Gui* g = gui();
    return g ? g->textField(r, text, maxLength, s) : text;
}
// Shares textField() with the plain field; the final true is the only difference, so changes to
// editing there reach both.
std::string PasswordField(const Rect& r, const std::string& text, int maxLength, const StyleRef& s) {
    Gui* g = gui();
    return g ? g->textField(r, text, maxLength, s, true) : text;
}
void BeginGroup(const Rect& r, const GUIContent& c, const StyleRef& s) {
    if (Gui* g = gui()) g->beginGroup(r, c, s);
}
void EndGroup() {
    if (Gui* g = gui()) g->endGroup();
}
// The position passed in comes back when no pass is open, so a caller storing the result keeps its
// scroll offset.
Vector2 BeginScrollView(const Rect& r, Vector2 p, const Rect& v) {
    Gui* g = gui();
    return g ? g->beginScrollView(r, p, v) : p;
}
void EndScrollView() {
    if (Gui* g = gui()) g->endScrollView();
}
// With no service, `f` is not called from here and the rectangle returns unchanged, which keeps a
// stored window position intact.
Rect Window(int id, const Rect& r, const std::function<void(int)>& f, const GUIContent& t,
            const StyleRef& s) {
    Gui* g = gui();
    return g ? g->window(id, r, f, t, s) : r;
}
void BringWindowToFront(int id) {
    if (Gui* g = gui()) g->bringWindowToFront(id);
}
void FocusWindow(int id) {
    if (Gui* g = gui()) g->focusWindow(id);
}
void SetNextControlName(const std::string& n) {
    if (Gui* g = gui()) g->setNextControlName(n);
}
void FocusControl(const std::string& n) {
    if (Gui* g = gui()) g->focusControl(n);
}
// Asks through anyGui(), so it may be called outside a pass without being reported. Without a
// world the answer is the empty name.
std::string GetNameOfFocusedControl() {
    Gui* g = anyGui();
    return g ? g->focusedControlName() : std::string();
}

}  // namespace GUI

namespace GUILayout {

// The {} is an empty StyleRef, the same value the GUI:: calls use by default, so the service picks
// the style.
void Label(const GUIContent& c, Options o) {
    if (Gui* g = gui()) g->layoutLabel(c, {}, o);
}
void Label(const GUIContent& c, const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->layoutLabel(c, s, o);
}
void Box(const GUIContent& c, Options o) {
    if (Gui* g = gui()) g->layoutBox(c, {}, o);
}
void Box(const GUIContent& c, const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->layoutBox(c, s, o);
}
bool Button(const GUIContent& c, Options o) {
    Gui* g = gui();
    return g && g->layoutButton(c, {}, o);
}
bool Button(const GUIContent& c, const StyleRef& s, Options o) {
    Gui* g = gui();
    return g && g->layoutButton(c, s, o);
}
// Passes -1 as the length, matching the default of GUI::TextField; only the overload with
// maxLength sets another value.
std::string TextField(const std::string& t, Options o) {
    Gui* g = gui();
    return g ? g->layoutTextField(t, -1, {}, o) : t;
}
std::string TextField(const std::string& t, const StyleRef& s, Options o) {
    Gui* g = gui();
    return g ? g->layoutTextField(t, -1, s, o) : t;
}
std::string TextField(const std::string& t, int maxLength, const StyleRef& s, Options o) {
    Gui* g = gui();
    return g ? g->layoutTextField(t, maxLength, s, o) : t;
}
std::string PasswordField(const std::string& t, Options o) {
    Gui* g = gui();
    return g ? g->layoutTextField(t, -1, {}, o, true) : t;
}
void DrawTexture(const std::string& t, Options o) {
    if (Gui* g = gui()) g->layoutTexture(t, o);
}
void Space(float p) {
    if (Gui* g = gui()) g->space(p);
}
void FlexibleSpace() {
    if (Gui* g = gui()) g->flexibleSpace();
}
// The leading true means horizontal, and false means vertical. EndHorizontal and EndVertical
// repeat the flag, so each group should be closed by the call of its own direction.
void BeginHorizontal(Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(true, {}, {}, o);
}
void BeginHorizontal(const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(true, {}, s, o);
}
void BeginHorizontal(const GUIContent& c, const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(true, c, s, o);
}
void EndHorizontal() {
    if (Gui* g = gui()) g->endLayoutGroup(true);
}
void BeginVertical(Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(false, {}, {}, o);
}
void BeginVertical(const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(false, {}, s, o);
}
void BeginVertical(const GUIContent& c, const StyleRef& s, Options o) {
    if (Gui* g = gui()) g->beginLayoutGroup(false, c, s, o);
}
void EndVertical() {
    if (Gui* g = gui()) g->endLayoutGroup(false);
}
void BeginArea(const Rect& r) {
    if (Gui* g = gui()) g->beginArea(r);
}
// The {} fills the content argument so that `s` lands in the style position.
void BeginArea(const Rect& r, const StyleRef& s) {
    if (Gui* g = gui()) g->beginArea(r, {}, s);
}
void BeginArea(const Rect& r, const GUIContent& c, const StyleRef& s) {
    if (Gui* g = gui()) g->beginArea(r, c, s);
}
void EndArea() {
    if (Gui* g = gui()) g->endArea();
}
// Opens a layout scroll view, which has its own end call in the service: close it with
// GUILayout::EndScrollView, not the GUI one.
Vector2 BeginScrollView(Vector2 p, Options o) {
    Gui* g = gui();
    return g ? g->beginLayoutScrollView(p, {}, o) : p;
}
Vector2 BeginScrollView(Vector2 p, const StyleRef& s, Options o) {
    Gui* g = gui();
    return g ? g->beginLayoutScrollView(p, s, o) : p;
}
void EndScrollView() {
    if (Gui* g = gui()) g->endLayoutScrollView();
}
// Makes the same service call as GUI::Window with the same arguments, so a change to window()
// affects both.
Rect Window(int id, const Rect& r, const std::function<void(int)>& f, const GUIContent& t,
            const StyleRef& s) {
    Gui* g = gui();
    return g ? g->window(id, r, f, t, s) : r;
}

}  // namespace GUILayout

}  // namespace sk
