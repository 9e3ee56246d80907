// MenuButton: a clickable menu entry (an image or button widget on the same object) that carries one
// ButtonAction. A click gives a short press (the button shrinks and eases back), makes it the selected
// button of its group (`kind`) and runs the action. Selected buttons ease toward their selected colour,
// the others toward their normal one.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "game/ui/ButtonAction.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/PointerHandler.h"

namespace sk {

class Widget;

class MenuButton : public Component, public PointerHandler {
    SK_COMPONENT(MenuButton)

public:
    // What the press takes off the rest scale; the button eases back from there.
    static constexpr float kPressShrink = 0.5f;
    static constexpr float kColorRate = 25;  // per second, toward curColor
    static constexpr float kScaleRate = 15;  // per second, toward originalScale

    // Template data: "action" (a name or a number), "kind", "SelectedColor", "SetSelectedOnStart".
    ButtonAction action = ButtonAction::None;
    Color NormalColor{1, 1, 1, 1};
    Color SelectedColor{0, 0, 0, 0};
    Color curColor{1, 1, 1, 1};
    std::string kind;
    bool SetSelectedOnStart = false;
    Vector3 originalScale{1, 1, 1};

    // Screens that live in other scenes take over an action here: while a route is set for an action
    // (per world), a click runs the route instead of the built-in call. The screen sets it when it
    // wakes and clears it when it goes.
    using Route = std::function<void(MenuButton&)>;
    static inline WorldStatic<std::map<ButtonAction, Route>> routes;
    static void setRoute(World& world, ButtonAction action, Route route);
    static void clearRoute(World& world, ButtonAction action);

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnPointerClick() override;

    // The click as the pointer gives it: press, selection, action.
    void click();
    void SetButtonSelected() { curColor = SelectedColor; }
    void SetButtonUnSelected() { curColor = NormalColor; }
    // Runs the action alone (no press, no selection).
    void RunAction();

    // The widget whose colour the button tints (the first widget of its object), or null.
    Widget* image() const;

private:
    void selectThroughHandler();
};

}  // namespace sk
