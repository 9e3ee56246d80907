// Canvas: the root of a widget tree.
#include "platform/gui/Canvas.h"

#include "platform/core/Content.h"

namespace sk {

void Canvas::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("sortingOrder", sortingOrder);
}

}  // namespace sk
