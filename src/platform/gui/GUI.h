// The immediate-mode GUI as game code calls it from OnGUI: GUI::Label, GUI::Button, GUILayout::Button...
// Every call addresses the GUI service whose pass is running (GuiService.h): the world whose component
// is in its OnGUI, whichever world is current. Outside of a GUI pass nothing is
// drawn. Rectangles are screen pixels from the top-left corner, relative to the enclosing group or window.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/gui/Event.h"
#include "platform/gui/GUILayoutOption.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Rect.h"
#include "platform/gui/StyleRef.h"

namespace sk {

namespace GUI {

// The pass's drawing state, written like the engine's properties: GUI::color = {1, 1, 1, 0.7f}.
// Each is reset before every component's OnGUI; depth is kept per component.
struct ColorProperty {
    Color Gui::*member;
    ColorProperty& operator=(const Color& c);
    operator Color() const;
};
struct EnabledProperty {
    EnabledProperty& operator=(bool on);
    operator bool() const;
};
struct DepthProperty {
    DepthProperty& operator=(int depth);
    operator int() const;
};
struct SkinProperty {
    // null restores the built-in skin. The skin is used where it lives (a component's field), so it
    // must outlive the OnGUI that sets it; a temporary is refused at compile time.
    SkinProperty& operator=(const GUISkin* skin);
    SkinProperty& operator=(const GUISkin& skin) { return *this = &skin; }
    SkinProperty& operator=(GUISkin&&) = delete;
    // The skin in use and its styles by name (GUI::skin.style("label").fontSize).
    const GUISkin& get() const;
    const GUIStyle& style(const char* name) const;
};
struct ChangedProperty {
    ChangedProperty& operator=(bool on);
    operator bool() const;
};

inline ColorProperty color{&Gui::color};
inline ColorProperty contentColor{&Gui::contentColor};
inline ColorProperty backgroundColor{&Gui::backgroundColor};
inline EnabledProperty enabled;
inline DepthProperty depth;
inline SkinProperty skin;
inline ChangedProperty changed;

void Label(const Rect& r, const GUIContent& c, const StyleRef& s = {});
void Box(const Rect& r, const GUIContent& c, const StyleRef& s = {});
// True in the frame the button is clicked (pressed and released on it).
bool Button(const Rect& r, const GUIContent& c, const StyleRef& s = {});
// Draws a texture tinted by GUI::color (its alpha blends).
void DrawTexture(const Rect& r, const std::string& texture, ScaleMode mode = ScaleMode::StretchToFill,
                 bool alphaBlend = true);
// Returns the text as edited this frame; typing reaches it while it has the keyboard focus.
std::string TextField(const Rect& r, const std::string& text, int maxLength = -1, const StyleRef& s = {});
std::string PasswordField(const Rect& r, const std::string& text, int maxLength = -1, const StyleRef& s = {});
void BeginGroup(const Rect& r, const GUIContent& c = {}, const StyleRef& s = {});
void EndGroup();
// Returns the scroll position after this frame's wheel movement, kept within the view.
Vector2 BeginScrollView(const Rect& r, Vector2 position, const Rect& view);
void EndScrollView();
// Draws a window and calls `contents` with its id; controls inside are relative to the window.
Rect Window(int id, const Rect& r, const std::function<void(int)>& contents, const GUIContent& title,
            const StyleRef& s = {});
void BringWindowToFront(int id);
void FocusWindow(int id);
void SetNextControlName(const std::string& name);
// Gives the keyboard to the control of that name ("" takes the keyboard away from every control).
void FocusControl(const std::string& name);
std::string GetNameOfFocusedControl();

}  // namespace GUI

namespace GUILayout {

using Options = std::initializer_list<GUILayoutOption>;

inline GUILayoutOption Width(float w) {
    return {GUILayoutOption::Type::Width, w};
}
inline GUILayoutOption Height(float h) {
    return {GUILayoutOption::Type::Height, h};
}
inline GUILayoutOption MinWidth(float w) {
    return {GUILayoutOption::Type::MinWidth, w};
}
inline GUILayoutOption MaxWidth(float w) {
    return {GUILayoutOption::Type::MaxWidth, w};
}
inline GUILayoutOption MinHeight(float h) {
    return {GUILayoutOption::Type::MinHeight, h};
}
inline GUILayoutOption MaxHeight(float h) {
    return {GUILayoutOption::Type::MaxHeight, h};
}
inline GUILayoutOption ExpandWidth(bool on) {
    return {GUILayoutOption::Type::ExpandWidth, on ? 1.f : 0.f};
}
inline GUILayoutOption ExpandHeight(bool on) {
    return {GUILayoutOption::Type::ExpandHeight, on ? 1.f : 0.f};
}

void Label(const GUIContent& c, Options o = {});
void Label(const GUIContent& c, const StyleRef& s, Options o = {});
void Box(const GUIContent& c, Options o = {});
void Box(const GUIContent& c, const StyleRef& s, Options o = {});
bool Button(const GUIContent& c, Options o = {});
bool Button(const GUIContent& c, const StyleRef& s, Options o = {});
std::string TextField(const std::string& text, Options o = {});
std::string TextField(const std::string& text, const StyleRef& s, Options o = {});
std::string TextField(const std::string& text, int maxLength, const StyleRef& s, Options o = {});
std::string PasswordField(const std::string& text, Options o = {});
void DrawTexture(const std::string& texture, Options o = {});
void Space(float pixels);
void FlexibleSpace();
void BeginHorizontal(Options o = {});
void BeginHorizontal(const StyleRef& s, Options o = {});
void BeginHorizontal(const GUIContent& c, const StyleRef& s, Options o = {});
void EndHorizontal();
void BeginVertical(Options o = {});
void BeginVertical(const StyleRef& s, Options o = {});
void BeginVertical(const GUIContent& c, const StyleRef& s, Options o = {});
void EndVertical();
void BeginArea(const Rect& r);
void BeginArea(const Rect& r, const StyleRef& s);
void BeginArea(const Rect& r, const GUIContent& c, const StyleRef& s = {});
void EndArea();
Vector2 BeginScrollView(Vector2 position, Options o = {});
Vector2 BeginScrollView(Vector2 position, const StyleRef& s, Options o = {});
void EndScrollView();
// A window whose contents are laid out automatically inside its rectangle.
Rect Window(int id, const Rect& r, const std::function<void(int)>& contents, const GUIContent& title,
            const StyleRef& s = {});

}  // namespace GUILayout

}  // namespace sk
