// Driving the GUI from tests.
#include "support/gui/GuiDriver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/gui/GuiService.h"
#include "platform/input/Input.h"

namespace sk::test {

namespace {
// The GUI service first, so that it exists from the first frame on; then a scripted source.
ScriptedInput& prepare(World& world) {
    world.system<Gui>();
    return world.system<Input>().scripted();
}
}  // namespace

// The driver keeps references to the world and to its scripted input, so the world must outlive
// the driver.
GuiDriver::GuiDriver(World& world, float dt) : world_(world), input_(prepare(world)), dt_(dt) {}

// Asks the world's GUI afresh on each call, so find() and dump() report the frames stepped so far.
const DisplayList& GuiDriver::list() const {
    return world_.system<Gui>().displayList();
}

const DrawItem* GuiDriver::find(const std::string& text) const {
    return list().find(text);
}

std::string GuiDriver::dump() const {
    std::ostringstream out;
    for (const auto& i : list().items())
        out << drawKindName(i.kind) << " \"" << i.text << "\" at (" << i.rect.x << ", " << i.rect.y << ", "
            << i.rect.width << ", " << i.rect.height << ")" << (i.visible() ? "" : " hidden") << "\n";
    return out.str();
}

bool GuiDriver::click(const std::string& text) {
    const DrawItem* item = find(text);
    if (!item) {
        ADD_FAILURE() << "nothing shows \"" << text << "\"; the display list holds:\n" << dump();
        return false;
    }
    // Aims at the part that shows, not at the item's own centre. A rect from y 90 to 130 with a
    // clip ending at 100 is clicked at y 95; its own centre, 110, would lie outside the clip.
    Rect visible = item->rect.intersect(item->clip);
    clickAt(visible.center());
    return true;
}

bool GuiDriver::clickNamed(const std::string& controlName) {
    const DrawItem* item = list().named(controlName);
    // An item can carry the name and still be hidden, so visibility is tested here before
    // clicking.
    if (!item || !item->visible()) {
        ADD_FAILURE() << "no control is named \"" << controlName << "\"; the display list holds:\n" << dump();
        return false;
    }
    clickAt(item->rect.intersect(item->clip).center());
    return true;
}

// The click goes in before the step, so the frame run here receives it, and list() afterwards
// shows that frame's result.
void GuiDriver::clickAt(Vector2 point) {
    input_.click(point);
    step();
}

void GuiDriver::type(const std::string& text) {
    input_.type(text);
    step();
}

void GuiDriver::step(int frames) {
    for (int i = 0; i < frames; ++i)
        world_.step(dt_);
}

}  // namespace sk::test
