// ScrollContent: rows stacked under a container.
#include "platform/gui/ScrollContent.h"

#include "platform/core/Content.h"

namespace sk {

void ScrollContent::Deserialize(Fields& f) {
    Widget::Deserialize(f);
    f.get("spacing", spacing);
    f.get("padding", padding);
    f.get("scroll", scroll);
    f.get("horizontal", horizontal);
}

}  // namespace sk
