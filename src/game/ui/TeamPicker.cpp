// TeamPicker: the team of a join-team button.
#include "game/ui/TeamPicker.h"

#include "platform/core/Content.h"

namespace sk {

void TeamPicker::Deserialize(Fields& f) {
    f.get("TeamID", TeamID);
}

}  // namespace sk
