// VoteForMap: one map button of the result screen. A click writes the local player's "Vote"; the
// button shows how many players in the room voted for its map and a tick when the local player did.
// MapVoteList builds one such button per map scene of the content.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"

namespace sk {

class Content;

class VoteForMap : public Component {
public:
    SK_COMPONENT(VoteForMap)

    // Template data: "mapName", "voteCountText" and "tickImage" (paths; none: not shown).
    std::string mapName;
    Ref<Text> voteCountText;
    Ref<Image> tickImage;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;

    // Also the message "VoteForThisMap" (a button binding).
    void VoteForThisMap();
    // Players in the room, the local one included, whose "Vote" is this map.
    int votes() const;
};

class MapVoteList : public Component {
public:
    SK_COMPONENT(MapVoteList)

    // Template data: "rowHeight" (the buttons stand in a column, this far apart).
    float rowHeight = 40;

    void Deserialize(Fields& f) override;
    void Awake() override;

    // The content's map scenes: every scene but the login and lobby scenes.
    static std::vector<std::string> mapNames(const Content& content);
};

}  // namespace sk
