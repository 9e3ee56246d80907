// AllMaps: one playable map of the match-creation screen: its scene and its preview image.
#pragma once

#include <string>

namespace sk {

struct AllMaps {
    std::string mapName;     // the map scene's name, also the room property "MapName"
    std::string mapPreview;  // image shown on the creation screen
};

}  // namespace sk
