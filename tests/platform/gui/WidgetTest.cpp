// The widget tree: recording canvases and nested widgets, clicks on buttons and their bindings,
// pointer enter and exit, sliders, input fields, rows under a container, scaling, touch controls,
// canvases fitted to windows of other sizes and shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Content.h"
#include "platform/gui/Button.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiComponents.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Panel.h"
#include "platform/gui/PointerHandler.h"
#include "platform/gui/ScrollContent.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/gui/TouchButton.h"
#include "platform/gui/TouchStick.h"
#include "platform/input/Input.h"
#include "support/gui/GuiDriver.h"

namespace sk {
namespace {

using test::GuiDriver;

// Runs small widget trees through whole frames and checks what was drawn, where it lies and which
// handlers ran. JSON templates are loaded into a Content, a World instantiates them, and a
// GuiDriver queues pointer, key and touch input, steps frames and searches the resulting draw
// list. Input and changes to the tree show up in the list only after the next step, so tests step
// before they look and search again afterwards. Two small recording components note the messages
// and pointer events that reach them. Expected rectangles are worked out by hand, first at
// 1280x720 and then for other window sizes.
class ScreenSwitcher : public Component {
public:
    SK_COMPONENT(ScreenSwitcher)
    std::vector<int> screens;
    std::vector<std::string> names;
    // Handlers are registered under the message names that the templates' onClick and onEndEdit
    // bindings use. The name need not match the method: SetCustomPlayerName arrives at SetName.
    void Awake() override {
        onMessage("SetScreen", &ScreenSwitcher::SetScreen);
        onMessage("SetCustomPlayerName", &ScreenSwitcher::SetName);
    }
    // The number comes from the binding's "argument" in the template: 1 in the lobby, 7 in the
    // scaled layout. Keeping a list rather than the last value lets a test see a message that was
    // sent twice.
    void SetScreen(int s) { screens.push_back(s); }
    // The lobby binding for this message gives no argument, so what arrives is the text of the
    // edited field.
    void SetName(std::string n) { names.push_back(n); }
};

// Counts pointer events. It sits on the same object as the lobby's Button, so it shows that a
// click reaches every handler there and not just the button.
class HoverProbe : public Component, public PointerHandler {
public:
    SK_COMPONENT(HoverProbe)
    int enters = 0, exits = 0, clicks = 0;
    void OnPointerEnter() override { ++enters; }
    void OnPointerExit() override { ++exits; }
    void OnPointerClick() override { ++clicks; }
};

// Rectangles are relative to the parent, so Welcome at (10, 10) in a panel at (100, 50) is drawn
// at (110, 60). Many tests rely on these numbers: Find covers (110, 250) to (230, 290) on screen
// and the slider starts at (110, 300). Moving a widget here means recomputing the points those
// tests press.
const char* kLobby = R"({"template": "Lobby", "root": {"components": [{"type": "Canvas", "sortingOrder": 1}],
  "children": [
    {"name": "Menu", "components": [{"type": "ScreenSwitcher"}]},
    {"name": "Panel", "components": [{"type": "Panel", "rect": [100, 50, 400, 300], "color": [0, 0, 0, 0.5]}],
     "children": [
       {"name": "Welcome", "components": [{"type": "Text", "rect": [10, 10, 200, 30], "text": "Welcome back, Scout!",
                                           "fontSize": 18, "alignment": "MiddleCenter"}]},
       {"name": "Rank", "components": [{"type": "Image", "rect": [220, 10, 32, 32], "sprite": "rank_3"}]},
       {"name": "Hidden", "active": false, "components": [{"type": "Text", "text": "never shown"}]},
       {"name": "Find", "components": [{"type": "Image", "rect": [10, 200, 120, 40]},
                                       {"type": "Button", "onClick": [{"target": "Menu", "message": "SetScreen",
                                                                        "argument": 1}]},
                                       {"type": "HoverProbe"}],
        "children": [{"name": "Label", "components": [{"type": "Text", "text": "Find Match", "fill": true}]}]},
       {"name": "Sensitivity", "components": [{"type": "Slider", "rect": [10, 250, 200, 20], "minValue": 0.1,
                                              "maxValue": 10, "value": 1.5}]},
       {"name": "Name", "components": [{"type": "InputField", "rect": [260, 200, 120, 30], "placeholder": "Name",
                                        "characterLimit": 6,
                                        "onEndEdit": [{"target": "Menu", "message": "SetCustomPlayerName"}]}]},
       {"name": "Password", "components": [{"type": "InputField", "rect": [260, 240, 120, 30],
                                            "contentType": "Password"}]}
     ]}
  ]}})";

// The row has zero width of its own and a height of 40. The container stretches it to its own
// width, and the name text fills the row, so the rectangle of the text tells where the row is.
const char* kRow = R"({"template": "Row", "root": {"components": [{"type": "Image", "rect": [0, 0, 0, 40]}],
  "children": [{"name": "Playername", "components": [{"type": "Text", "fill": true, "text": "-"}]}]}})";

// The container is only 100 high, so three rows of 40 with gaps of 5 overflow it by 30. The
// clipping and scrolling tests depend on that overflow.
const char* kBoard = R"({"template": "Board", "root": {"components": [{"type": "Canvas"}],
  "children": [{"name": "Content", "components": [{"type": "ScrollContent", "rect": [50, 100, 300, 100],
                                                   "spacing": 5}]}]}})";

// Laid out for 1280x720: a panel with a text and a button, a box at the top right and a bar at the
// bottom that hug the window's edges, and a backdrop over the whole window holding a caption.
const char* kScaled = R"({"template": "Scaled", "root": {"components": [{"type": "Canvas"}],
  "children": [
    {"name": "Menu", "components": [{"type": "ScreenSwitcher"}]},
    {"name": "Backdrop", "components": [{"type": "Panel", "fill": true}],
     "children": [{"name": "Caption", "components": [{"type": "Text", "rect": [10, 10, 100, 20], "text": "caption"}]}]},
    {"name": "Panel", "components": [{"type": "Panel", "rect": [100, 50, 400, 300]}],
     "children": [
       {"name": "Title", "components": [{"type": "Text", "rect": [10, 10, 200, 30], "text": "title", "fontSize": 18}]},
       {"name": "Find", "components": [{"type": "Image", "rect": [10, 200, 120, 40]},
                                       {"type": "Button", "onClick": [{"target": "Menu", "message": "SetScreen",
                                                                        "argument": 7}]}]}]},
    {"name": "Feed", "components": [{"type": "Text", "rect": [1180, 10, 90, 30], "text": "feed",
                                     "anchor": "topRight"}]},
    {"name": "Bar", "components": [{"type": "Text", "rect": [540, 660, 200, 50], "text": "bar",
                                    "anchor": "bottom"}]}
  ]}})";

// Builds the content afresh for each world. The component types are registered before the texts
// that name them are loaded, including the two recording components declared above.
std::shared_ptr<Content> widgetContent() {
    auto c = std::make_shared<Content>();
    registerGuiComponents(c->registry());
    c->registry().add<ScreenSwitcher>();
    c->registry().add<HoverProbe>();
    // Only the first entry spells out std::pair. It fixes the element type of the list, and the
    // plain braced entries after it convert to that type.
    for (auto [text, file] : {std::pair{kLobby, "lobby.json"},
                              {kRow, "row.json"},
                              {kBoard, "board.json"},
                              {kScaled, "scaled.json"}}) {
        Status s = c->loadText(text, file);
        // The error text is asked for only when loading failed. The check does not stop the loop,
        // so one run reports every text that fails to load.
        EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    }
    return c;
}

// The driver is built from the world, so the world must stay declared first; members are built in
// that order and destroyed in reverse. Each test makes its own, so no widget, focus or pointer
// state passes from one test to another.
struct WidgetWorld {
    World world{World::Options{.name = "w", .seed = 1, .content = widgetContent()}};
    GuiDriver gui{world};
};

// Checks one drawn frame against the template: offsets add up along the parents, an inactive
// object draws nothing, and siblings come out in child order.
TEST(WidgetTree, NestedWidgetsRecordAbsoluteRectanglesInChildOrder) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    ASSERT_NE(lobby, nullptr);
    t.gui.step();
    const DisplayList& list = t.gui.list();
    const DrawItem* welcome = t.gui.find("Welcome back, Scout!");
    ASSERT_NE(welcome, nullptr) << t.gui.dump();
    EXPECT_EQ(welcome->kind, DrawKind::Text);
    EXPECT_EQ(welcome->rect, Rect(110, 60, 200, 30));
    EXPECT_EQ(welcome->fontSize, 18);
    EXPECT_EQ(welcome->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(welcome->canvasOrder, 1);
    auto images = list.ofKind(DrawKind::Image);
    // The two images are Rank and the background of the Find button. Rank comes first because it
    // is the earlier child, at (100 + 220, 50 + 10).
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->texture, "rank_3");
    EXPECT_EQ(images[0]->rect, Rect(320, 60, 32, 32));
    auto panels = list.ofKind(DrawKind::Panel);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_FLOAT_EQ(panels[0]->color.a, 0.5f);
    EXPECT_EQ(t.gui.find("never shown"), nullptr);
    // The label fills its button; the panel is drawn before what it holds.
    EXPECT_EQ(t.gui.find("Find Match")->rect, Rect(110, 250, 120, 40));
    auto order = list.drawOrder();
    EXPECT_EQ(order.front()->kind, DrawKind::Panel);
    // Hiding the panel hides everything under it from the next frame on.
    lobby->transform()->Find("Panel")->gameObject()->SetActive(false);
    // The list belongs to the last frame, so the hidden panel would still be found without this
    // step.
    t.gui.step();
    EXPECT_EQ(t.gui.find("Welcome back, Scout!"), nullptr);
    EXPECT_TRUE(t.gui.list().ofKind(DrawKind::Image).empty());
}

// The object called Low has the larger order, 2 against 0, and is created first. Creation order
// alone would put its text underneath, so the result can come only from sortingOrder.
TEST(WidgetTree, HigherSortingOrdersDrawOnTopAndDisabledCanvasesNotAtAll) {
    WidgetWorld t;
    GameObject* low = t.world.createObject("Low");
    low->AddComponent<Canvas>()->sortingOrder = 2;
    low->AddComponent<Panel>();
    GameObject* lowText = t.world.createObject("LowText", low->transform());
    lowText->AddComponent<Text>()->text = "popup";
    GameObject* high = t.world.createObject("High");
    auto* highCanvas = high->AddComponent<Canvas>();
    highCanvas->sortingOrder = 0;
    t.world.createObject("HighText", high->transform())->AddComponent<Text>()->text = "screen";
    t.gui.step();
    auto order = t.gui.list().drawOrder();
    // Three items: the text "screen" from order 0, then the panel and the text "popup" from order
    // 2.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.front()->text, "screen");
    EXPECT_EQ(order.back()->text, "popup");
    // Disabling the canvas component is enough to drop the text below it, although the objects
    // themselves stay active.
    highCanvas->setEnabled(false);
    t.gui.step();
    EXPECT_EQ(t.gui.find("screen"), nullptr);
    EXPECT_NE(t.gui.find("popup"), nullptr);
}

// A click is watched from three sides: a listener added in code, the binding from the template and
// a pointer handler on the same object. Each must run once, although the label lies on top of the
// button.
TEST(WidgetButtons, AClickOnTheLabelRunsTheButtonsListenersAndBindingsOnce) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    auto* menu = lobby->transform()->Find("Menu")->gameObject()->GetComponent<ScreenSwitcher>();
    auto* button = lobby->transform()->Find("Panel/Find")->gameObject()->GetComponent<Button>();
    auto* hover = button->GetComponent<HoverProbe>();
    int clicks = 0;
    button->onClick.push_back([&] { ++clicks; });
    t.gui.step();
    ASSERT_TRUE(t.gui.click("Find Match"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menu->screens, std::vector<int>{1});
    EXPECT_EQ(hover->clicks, 1);
    // Two more frames without input must not repeat the click.
    t.gui.step(2);
    EXPECT_EQ(clicks, 1);
    // Pressed on it, released elsewhere: no click.
    t.gui.input().moveMouse({150, 270});
    // Press and release fall in separate frames here. The press at (150, 270) is inside the
    // button, while (900, 700) is outside the whole panel.
    t.gui.input().mouseDown();
    t.gui.step();
    t.gui.input().moveMouse({900, 700});
    t.gui.input().mouseUp();
    t.gui.step();
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    // What click returns is left unchecked; the test is that the count stays at 1.
    t.gui.click("Find Match");
    EXPECT_EQ(clicks, 1);
    // A button that is not interactable is still drawn, and its item carries the state for whoever
    // renders it.
    EXPECT_FALSE(t.gui.list().ofKind(DrawKind::WidgetButton).at(0)->enabled);
}

// Events are sent on changes only. A pointer that rests on the button or moves within it stays
// entered.
TEST(WidgetPointer, EnterAndExitReachTheObjectUnderThePointerOnce) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    auto* hover = lobby->transform()->Find("Panel/Find")->gameObject()->GetComponent<HoverProbe>();
    t.gui.step();
    t.gui.input().moveMouse({150, 270});  // over the label, which lets the pointer through to the button
    // Three frames with the pointer at rest: an enter sent every frame would count 3.
    t.gui.step(3);
    EXPECT_EQ(hover->enters, 1);
    EXPECT_EQ(hover->exits, 0);
    t.gui.input().moveMouse({200, 270});
    // The button spans x from 110 to 230, so moving from 150 to 200 neither leaves nor enters it.
    t.gui.step();
    EXPECT_EQ(hover->enters, 1);
    t.gui.input().moveMouse({400, 100});  // still over the panel, off the button
    t.gui.step();
    EXPECT_EQ(hover->exits, 1);
    EXPECT_EQ(hover->enters, 1);
}

// The slider maps the pointer's place along its width onto 0.1 to 10. Values are clamped, and
// listeners hear of changes only.
TEST(WidgetSliders, APressSetsTheValueAlongTheSliderWithinItsRange) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    auto* slider = lobby->transform()->Find("Panel/Sensitivity")->gameObject()->GetComponent<Slider>();
    std::vector<float> heard;
    slider->onValueChanged.push_back([&](float v) { heard.push_back(v); });
    EXPECT_FLOAT_EQ(slider->value(), 1.5f);
    t.gui.step();
    const Rect r = slider->screenRect();
    EXPECT_EQ(r, Rect(110, 300, 200, 20));
    // Three quarters along the slider is x = 110 + 150 = 260, which gives 0.1 + 0.75 * 9.9 =
    // 7.525.
    t.gui.clickAt({r.x + r.width * 0.75f, r.center().y});
    EXPECT_NEAR(slider->value(), 0.1f + 0.75f * 9.9f, 1e-4f);
    // Dragging follows the pointer while held, and stops at the ends.
    t.gui.input().mouseDown();
    // The pointer still rests where clickAt left it, so the drag starts at the value already set
    // and nothing new is heard.
    t.gui.step();
    // 50 pixels past the right end, to show that a held slider keeps following the pointer outside
    // its rectangle.
    t.gui.input().moveMouse({r.xMax() + 50, r.center().y});
    t.gui.step();
    EXPECT_FLOAT_EQ(slider->value(), 10);
    t.gui.input().mouseUp();
    t.gui.step();
    slider->setValue(-5);
    EXPECT_FLOAT_EQ(slider->value(), 0.1f);
    // The three changes heard are 7.525 from the click, 10 from the drag and 0.1 from
    // setValue(-5), which was raised to the minimum. Neither the second press nor the release adds
    // one.
    EXPECT_EQ(heard.size(), 3u);
    slider->setValueWithoutNotify(2);
    EXPECT_EQ(heard.size(), 3u);
    // Rounding applies to values set from now on: 2.6 becomes 3.
    slider->wholeNumbers = true;
    slider->setValue(2.6f);
    EXPECT_FLOAT_EQ(slider->value(), 3);
    t.gui.step();
    EXPECT_FLOAT_EQ(t.gui.list().ofKind(DrawKind::Slider).at(0)->value, 3);
}

// Typed text goes to the field that has the focus and is dropped when none has it. Enter or a
// press elsewhere gives the focus up.
TEST(WidgetInputFields, TypingGoesToTheFocusedFieldAndEnterEndsTheEdit) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    auto* menu = lobby->transform()->Find("Menu")->gameObject()->GetComponent<ScreenSwitcher>();
    auto* name = lobby->transform()->Find("Panel/Name")->gameObject()->GetComponent<InputField>();
    auto* pass = lobby->transform()->Find("Panel/Password")->gameObject()->GetComponent<InputField>();
    t.gui.step();
    EXPECT_NE(t.gui.find("Name"), nullptr);  // the placeholder while empty
    t.gui.type("ignored");
    EXPECT_EQ(name->text(), "");
    // The empty field draws its placeholder, so it can be found and clicked by that text.
    t.gui.click("Name");
    EXPECT_TRUE(name->isFocused());
    // The field is full after "Scout_", so the 1 is refused. The backspace removes the underscore,
    // the first 9 takes its place and the second 9 is refused.
    t.gui.type("Scout_1\b99");  // at most six characters
    EXPECT_EQ(name->text(), "Scout9");
    t.gui.type("\n");
    EXPECT_FALSE(name->isFocused());
    EXPECT_EQ(menu->names, std::vector<std::string>{"Scout9"});

    // This field has no placeholder to search for, so it is clicked at the centre of its
    // rectangle.
    t.gui.clickAt(pass->screenRect().center());
    t.gui.type("s3cret");
    EXPECT_EQ(pass->text(), "s3cret");
    const auto fields = t.gui.list().ofKind(DrawKind::InputField);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1]->text, "******");
    // The whole list is searched, so the typed password may not appear in any other item either.
    // text() still returns it in clear.
    EXPECT_TRUE(t.gui.list().findContaining("s3cret").empty());
    // A press elsewhere ends the edit without typing anywhere.
    t.gui.clickAt({900, 600});
    EXPECT_FALSE(pass->isFocused());
    t.gui.type("x");
    EXPECT_EQ(pass->text(), "s3cret");
}

// The container places its children itself: each starts below the previous one plus the spacing,
// shifted up by the scroll amount and cut off at the container's edges.
TEST(WidgetRows, RowsMadeUnderAContainerStackInChildOrderAndClipToIt) {
    WidgetWorld t;
    GameObject* board = t.world.instantiate("Board");
    Transform* content = board->transform()->Find("Content");
    std::vector<GameObject*> rows;
    for (const char* n : {"Scout", "Medic", "Tank"}) {
        GameObject* row = t.world.instantiate("Row", {}, Quat::identity, content);
        // Stacking goes by child order, so each new row is put last to keep Scout, Medic, Tank
        // from top to bottom.
        row->transform()->SetAsLastSibling();
        row->transform()->Find("Playername")->gameObject()->GetComponent<Text>()->text = n;
        rows.push_back(row);
    }
    t.gui.step();
    const DrawItem* scout = t.gui.find("Scout");
    const DrawItem* medic = t.gui.find("Medic");
    ASSERT_TRUE(scout && medic) << t.gui.dump();
    EXPECT_EQ(scout->rect, Rect(50, 100, 300, 40));
    // The second row starts at 100 + 40 + 5 = 145.
    EXPECT_EQ(medic->rect, Rect(50, 145, 300, 40));
    // The third row sticks out of the 100-pixel container: drawn only where it overlaps.
    const DrawItem* tank = t.gui.find("Tank");
    ASSERT_NE(tank, nullptr);
    // Tank starts at 190 and would end at 230, but the container ends at 100 + 100 = 200, so only
    // its top 10 pixels show.
    EXPECT_EQ(tank->clip.yMax(), 200);
    EXPECT_EQ(t.gui.list().drawOrder().back()->text, "Tank");
    // The wheel scrolls the rows no further than their length (3 x 40 + 2 x 5 = 130 in 100).
    auto* scroller = content->gameObject()->GetComponent<ScrollContent>();
    // The wheel acts on what is under the pointer, and (100, 150) lies inside the container.
    t.gui.input().moveMouse({100, 150});
    // Negative scrolls towards the later rows. Ten notches are far more than the 30 pixels
    // available, so the limit decides the result.
    t.gui.input().scroll(-10);
    t.gui.step();
    EXPECT_FLOAT_EQ(scroller->scroll.y, 30);
    // 190 less the 30 scrolled.
    EXPECT_EQ(t.gui.find("Tank")->rect.y, 160);
    // Back to the top, so that the position of Medic below shows only the gap closing.
    scroller->scroll = {0, 0};
    // A destroyed row is not drawn any more and the others close up.
    t.world.destroy(rows[0]);
    t.gui.step();
    EXPECT_EQ(t.gui.find("Scout"), nullptr);
    EXPECT_EQ(t.gui.find("Medic")->rect.y, 100);
    t.gui.step();
    EXPECT_EQ(content->childCount(), 2);
}

// The button is centred at (170, 270). At half size it is 60x20 and starts at (170 - 30, 270 - 10)
// = (140, 260), and the label that fills it follows. Setting the scale back restores the first
// rectangle exactly, so scaling leaves the stored rect alone.
TEST(WidgetScale, LocalScaleShrinksAWidgetAndItsChildrenAboutItsCentre) {
    WidgetWorld t;
    GameObject* lobby = t.world.instantiate("Lobby");
    GameObject* find = lobby->transform()->Find("Panel/Find")->gameObject();
    find->transform()->localScale = {0.5f, 0.5f, 0.5f};
    t.gui.step();
    EXPECT_EQ(t.gui.find("Find Match")->rect, Rect(140, 260, 60, 20));
    find->transform()->localScale = {1, 1, 1};
    t.gui.step();
    EXPECT_EQ(t.gui.find("Find Match")->rect, Rect(110, 250, 120, 40));
}

// Screen points count y from the bottom, rectangles from the top. The point is (300, 220) from the
// top-left, and half of 120x20 taken off gives (240, 210). The holder starts at (100, 100), so its
// offset has to be taken into account as well.
TEST(WidgetPlacement, AWidgetCentresOnACameraScreenPoint) {
    WidgetWorld t;
    GameObject* hud = t.world.createObject("Plates");
    hud->AddComponent<Canvas>();
    auto* holder = t.world.createObject("Holder", hud->transform())->AddComponent<Panel>();
    holder->rect = {100, 100, 400, 400};
    auto* plate = t.world.createObject("Plate", holder->gameObject()->transform())->AddComponent<Text>();
    plate->text = "Scout";
    plate->rect = {0, 0, 120, 20};
    t.gui.step();
    plate->setScreenPoint({300, 500});  // 220 pixels from the top of a 720-pixel screen
    t.gui.step();
    EXPECT_EQ(t.gui.find("Scout")->rect, Rect(240, 210, 120, 20));
}

// Steps once after the change, so callers can read screenRect() and the draw list at the new size
// straight away.
void resize(WidgetWorld& t, int width, int height) {
    t.world.system<Display>().setResolution(width, height, false);
    t.gui.step();
}

// One window size with the rectangles expected in it, in window pixels. They are written out as
// numbers rather than computed, so the layout arithmetic is not checked against a copy of itself.
struct WindowCase {
    int width, height;
    float scale;
    // At 800x600 the scale is 0.625 and the area is 800x450 with bands of 75. The panel is then at
    // (62.5, 75 + 31.25), while the feed keeps its 10 pixels from the top edge as 6.25, with no
    // band added. The caption does get the band, 75 + 6.25 = 81.25, although its backdrop fills
    // the window.
    Rect panel, title, find, feed, bar, caption;
};
// The reference area is scaled by min(width / 1280, height / 720) and centred; 800x600 leaves bands
// above and below, 2560x1080 at the sides, which the anchored feed and bar reach into.
const WindowCase kWindows[] = {
    {800,
     600,
     0.625f,
     {62.5f, 106.25f, 250, 187.5f},
     {68.75f, 112.5f, 125, 18.75f},
     {68.75f, 231.25f, 75, 25},
     {737.5f, 6.25f, 56.25f, 18.75f},
     {337.5f, 562.5f, 125, 31.25f},
     {6.25f, 81.25f, 62.5f, 12.5f}},
    {960,
     540,
     0.75f,
     {75, 37.5f, 300, 225},
     {82.5f, 45, 150, 22.5f},
     {82.5f, 187.5f, 90, 30},
     {885, 7.5f, 67.5f, 22.5f},
     {405, 495, 150, 37.5f},
     {7.5f, 7.5f, 75, 15}},
    {1280,
     720,
     1,
     {100, 50, 400, 300},
     {110, 60, 200, 30},
     {110, 250, 120, 40},
     {1180, 10, 90, 30},
     {540, 660, 200, 50},
     {10, 10, 100, 20}},
    {1920,
     1080,
     1.5f,
     {150, 75, 600, 450},
     {165, 90, 300, 45},
     {165, 375, 180, 60},
     {1770, 15, 135, 45},
     {810, 990, 300, 75},
     {15, 15, 150, 30}},
    {2560,
     1080,
     1.5f,
     {470, 75, 600, 450},
     {485, 90, 300, 45},
     {485, 375, 180, 60},
     {2410, 15, 135, 45},
     {1130, 990, 300, 75},
     {335, 15, 150, 30}},
};

// Allows a hundredth of a pixel for float rounding. A NaN compares false and so counts as
// different.
bool near(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f &&
           std::abs(a.width - b.width) < 0.01f && std::abs(a.height - b.height) < 0.01f;
}

::testing::AssertionResult sameRect(const Rect& got, const Rect& want) {
    // On failure both rectangles are printed, which a plain true or false check would not do.
    if (near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height << "), want ("
           << want.x << ", " << want.y << ", " << want.width << ", " << want.height << ")";
}

TEST(WidgetCanvasFit, RectanglesAndFontsFollowTheWindowAndAnchoredWidgetsHugItsEdges) {
    // Each window size gets a new world, so no layout is left over from the size before.
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WidgetWorld t;
        GameObject* root = t.world.instantiate("Scaled");
        resize(t, c.width, c.height);
        // Looks a widget up by its path under the root. The path must exist and hold a widget,
        // since nothing here checks for null.
        auto rectOf = [&](const char* path) {
            return root->transform()->Find(path)->gameObject()->GetComponent<Widget>()->screenRect();
        };
        EXPECT_TRUE(sameRect(rectOf("Panel"), c.panel));
        EXPECT_TRUE(sameRect(rectOf("Panel/Find"), c.find));
        // A filling widget directly under the canvas covers the bands too, not just the scaled
        // reference area.
        EXPECT_TRUE(sameRect(rectOf("Backdrop"), Rect(0, 0, float(c.width), float(c.height))));
        const DrawItem* title = t.gui.find("title");
        ASSERT_NE(title, nullptr) << t.gui.dump();
        EXPECT_TRUE(sameRect(title->rect, c.title));
        // The item keeps the font size of the template and carries the scale beside it, so the two
        // have to be combined when drawing.
        EXPECT_EQ(title->fontSize, 18);
        EXPECT_FLOAT_EQ(title->scale, c.scale);
        EXPECT_TRUE(sameRect(t.gui.find("feed")->rect, c.feed));
        EXPECT_TRUE(sameRect(t.gui.find("bar")->rect, c.bar));
        EXPECT_TRUE(sameRect(t.gui.find("caption")->rect, c.caption));
    }
}

// Hit testing has to use the same scaled rectangles as drawing. Each size is tried at the unscaled
// place, just inside the button and just outside it.
TEST(WidgetCanvasFit, ClicksLandOnTheScaledButtonAndMissWhereItWasUnscaled) {
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WidgetWorld t;
        GameObject* root = t.world.instantiate("Scaled");
        auto* menu = root->transform()->Find("Menu")->gameObject()->GetComponent<ScreenSwitcher>();
        resize(t, c.width, c.height);
        // At 1280x720 the scale is 1 and the button really is there, so this check applies to the
        // other sizes only.
        if (c.width != 1280) {
            t.gui.clickAt(Rect(110, 250, 120, 40).center());  // where the button is at 1280x720
            EXPECT_TRUE(menu->screens.empty());
        }
        // Near a corner of the drawn button, so a hit test off by the scale would miss it.
        t.gui.clickAt({c.find.x + 2, c.find.yMax() - 2});
        EXPECT_EQ(menu->screens, std::vector<int>{7});
        // Two pixels past the right edge. The list must still hold the single 7 from the click
        // before.
        t.gui.clickAt({c.find.xMax() + 2, c.find.y + 2});
        EXPECT_EQ(menu->screens, std::vector<int>{7});
    }
}

// The scale comes from the canvas's own reference resolution, whether that is set in code or in a
// template.
TEST(WidgetCanvasFit, ACanvasSaysWhichResolutionItIsLaidOutFor) {
    WidgetWorld t;
    GameObject* hud = t.world.createObject("Hud");
    hud->AddComponent<Canvas>()->referenceResolution = {640, 480};
    auto* box = t.world.createObject("Box", hud->transform())->AddComponent<Panel>();
    box->rect = {0, 0, 640, 480};
    // The smaller of 1280 / 640 = 2 and 720 / 480 = 1.5 wins. The area is then 960 wide, which
    // leaves (1280 - 960) / 2 = 160 on the left.
    resize(t, 1280, 720);  // 1.5 times, centred across the width
    EXPECT_TRUE(sameRect(box->screenRect(), Rect(160, 0, 960, 720)));
    // Content data sets it too.
    Content content;
    registerGuiComponents(content.registry());
    ASSERT_TRUE(content
                    .loadText(R"({"template": "Small", "root": {"components": [{"type": "Canvas",
                                  "referenceResolution": [640, 360]}],
                                  "children": [{"components": [{"type": "Text", "text": "small",
                                  "rect": [0, 0, 64, 36]}]}]}})",
                              "small.json")
                    .ok());
    // The content is moved into the world's shared pointer, so the local object must not be used
    // after this line.
    World w{World::Options{.name = "s", .content = std::make_shared<Content>(std::move(content))}};
    GuiDriver gui(w);
    w.instantiate("Small");
    gui.step();
    ASSERT_NE(gui.find("small"), nullptr) << gui.dump();
    // The window was not resized. 64x36 drawn as 128x72 is a scale of 2, with no bands since both
    // shapes are 16:9.
    EXPECT_TRUE(sameRect(gui.find("small")->rect, Rect(0, 0, 128, 72)));
}

// Scroll amounts count in the canvas's pixels, while the pointer and the drawn rectangles are in
// window pixels.
TEST(WidgetCanvasFit, RowsScrollInTheContainersOwnPixels) {
    WidgetWorld t;
    GameObject* board = t.world.instantiate("Board");
    Transform* content = board->transform()->Find("Content");
    for (const char* n : {"Scout", "Medic", "Tank"}) {
        GameObject* row = t.world.instantiate("Row", {}, Quat::identity, content);
        row->transform()->SetAsLastSibling();
        row->transform()->Find("Playername")->gameObject()->GetComponent<Text>()->text = n;
    }
    resize(t, 1920, 1080);
    // Rows of 40 with 5 between, in a container at (50, 100) of 300x100, all 1.5 times.
    EXPECT_TRUE(sameRect(t.gui.find("Scout")->rect, Rect(75, 150, 450, 60)));
    EXPECT_TRUE(sameRect(t.gui.find("Medic")->rect, Rect(75, 217.5f, 450, 60)));
    // The scaled container spans y from 150 to 300, so 250 is inside it. Tested against the
    // unscaled 100 to 200, the wheel would miss.
    t.gui.input().moveMouse({200, 250});
    t.gui.input().scroll(-10);
    t.gui.step();
    auto* scroller = content->gameObject()->GetComponent<ScrollContent>();
    EXPECT_FLOAT_EQ(scroller->scroll.y, 30);  // 130 of rows in 100: no further
    // (190 - 30) * 1.5 = 240.
    EXPECT_TRUE(sameRect(t.gui.find("Tank")->rect, Rect(75, 240, 450, 60)));
}

// The plate must centre on the same window point whatever the scale and bands. At 960x540 it is
// 90x15, so it starts at (300 - 45, 200 - 7.5).
TEST(WidgetCanvasFit, AWidgetCentresOnAScreenPointInAScaledCanvas) {
    struct Case {
        int width, height;
        Rect expected;  // a 120x20 plate centred at (300, 200) from the top-left
    };
    const Case cases[] = {
        {960, 540, {255, 192.5f, 90, 15}},
        {800, 600, {262.5f, 193.75f, 75, 12.5f}},
        {1920, 1080, {210, 185, 180, 30}},
    };
    for (const Case& c : cases) {
        // Placing works both before the canvas has been through a frame and after, so it cannot
        // rely on a layout left by an earlier step.
        for (bool drawnFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (drawnFirst ? " drawn first" : " placed before it was drawn"));
            WidgetWorld t;
            resize(t, c.width, c.height);
            GameObject* plates = t.world.createObject("Plates");
            plates->AddComponent<Canvas>();
            auto* plate = t.world.createObject("Plate", plates->transform())->AddComponent<Text>();
            plate->text = "Scout";
            plate->rect = {0, 0, 120, 20};
            if (drawnFirst) t.gui.step();
            plate->setScreenPoint({300, float(c.height) - 200});
            t.gui.step();
            EXPECT_TRUE(sameRect(t.gui.find("Scout")->rect, c.expected));
        }
    }
}

// The range scales with the canvas. The stick's centre is (75 + 150, 750 + 150) = (225, 900) in
// the window, and 67.5 of 135 pixels is half way.
TEST(WidgetCanvasFit, ATouchStickMeasuresItsRangeInItsCanvasPixels) {
    World w;
    GuiDriver gui(w);
    w.system<Display>().setResolution(1920, 1080, false);
    GameObject* hud = w.createObject("Hud");
    hud->AddComponent<Canvas>();
    auto* stick = w.createObject("Stick", hud->transform())->AddComponent<TouchStick>();
    stick->rect = {50, 500, 200, 200};
    stick->range = 90;  // 135 window pixels at 1.5 times
    gui.step();
    ASSERT_TRUE(sameRect(stick->screenRect(), Rect(75, 750, 300, 300)));
    gui.input().touchDown(1, {225 + 67.5f, 900});
    gui.step();
    EXPECT_FLOAT_EQ(stick->value().x, 0.5f);
    // Touch points count y downwards, so 135 pixels less is fully up and reads +1.
    gui.input().touchMove(1, {225, 900 - 135});
    gui.step();
    EXPECT_FLOAT_EQ(stick->value().x, 0);
    EXPECT_FLOAT_EQ(stick->value().y, 1);
}

// Two fingers work two controls at once. Each control belongs to the finger that landed on it
// until that finger lifts.
TEST(WidgetTouch, SticksDriveAxesAndButtonsHoldKeysOfTheTouchLayer) {
    World w;
    GuiDriver gui(w);
    GameObject* hud = w.createObject("Hud");
    hud->AddComponent<Canvas>();
    auto* stick = w.createObject("Stick", hud->transform())->AddComponent<TouchStick>();
    stick->rect = {50, 500, 200, 200};
    stick->range = 90;
    auto* fire = w.createObject("Fire", hud->transform())->AddComponent<TouchButton>();
    fire->rect = {1100, 550, 120, 120};
    fire->key = "mouse 0";
    gui.step();

    gui.input().touchDown(1, {240, 600});  // 90 pixels right of the stick's centre
    gui.input().touchDown(2, {1160, 610});
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Vertical"), 0);
    EXPECT_TRUE(w.system<Input>().touchMouseButtonDown(0));
    // The touch layer stays apart from the ordinary mouse state, so a button on the screen does
    // not look like a real mouse press.
    EXPECT_FALSE(w.system<Input>().mouseButton(0));
    gui.input().touchMove(1, {150, 555});  // half way up
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Vertical"), 0.5f);
    // One frame later the down edge is gone while the button is still held.
    EXPECT_FALSE(w.system<Input>().touchMouseButtonDown(0));
    EXPECT_TRUE(w.system<Input>().touchMouseButton(0));
    // A finger that slides off the stick still drives it until it lifts.
    gui.input().touchMove(1, {600, 600});
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Horizontal"), 1);
    gui.input().touchUp(1);
    gui.input().touchUp(2);
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Horizontal"), 0);
    EXPECT_TRUE(w.system<Input>().touchMouseButtonUp(0));
    EXPECT_FALSE(w.system<Input>().touchMouseButton(0));
    // A finger that lands elsewhere and slides onto a control does not take it.
    gui.input().touchDown(3, {700, 300});
    gui.step();
    // This is the centre of the fire button, but finger 3 landed at (700, 300), outside both
    // controls.
    gui.input().touchMove(3, {1160, 610});
    gui.step();
    EXPECT_FALSE(w.system<Input>().touchMouseButton(0));
}

// A relative stick reports how far the finger moved since the last frame, not where it is, so
// landing reads 0 and so does resting.
TEST(WidgetTouch, ALookPadReadsTheFingersMovementEachFrame) {
    World w;
    GuiDriver gui(w);
    GameObject* hud = w.createObject("Hud");
    hud->AddComponent<Canvas>();
    auto* pad = w.createObject("Look", hud->transform())->AddComponent<TouchStick>();
    pad->rect = {640, 0, 640, 720};
    pad->relative = true;
    pad->horizontalAxis = "Mouse X";
    pad->verticalAxis = "Mouse Y";
    gui.step();
    gui.input().touchDown(4, {900, 400});
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Mouse X"), 0);
    gui.input().touchMove(4, {920, 390});
    gui.step();
    // 20 pixels right read 2, a tenth per pixel, and 10 pixels up read +1.
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Mouse X"), 2);
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Mouse Y"), 1);
    gui.step();  // the finger rests
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Mouse X"), 0);
    gui.input().touchUp(4);
    gui.step();
    EXPECT_FLOAT_EQ(w.system<Input>().touchAxis("Mouse Y"), 0);
}

}  // namespace
}  // namespace sk
