// The map vote buttons of the result screen.
#include "game/match/VoteForMap.h"

#include "game/lobby/SceneNames.h"

#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/Button.h"
#include "platform/net/NetworkClient.h"

namespace sk {

// Runs the map vote through a player property shared over the network. A click stores the map's
// name under the local player's vote key, and Update reads the players' properties again to set
// the count and the tick, so no tally is kept that could drift from the room. MapVoteList creates
// the rows in its Awake and sets by hand the fields that Deserialize would read from a template.
void VoteForMap::Deserialize(Fields& f) {
    f.get("mapName", mapName);
    f.getComponentRef("voteCountText", voteCountText);
    f.getComponentRef("tickImage", tickImage);
}

void VoteForMap::Awake() {
    onMessage("VoteForThisMap", [this](const MessageArg&) { VoteForThisMap(); });
}

void VoteForMap::VoteForThisMap() {
    NetworkClient& net = world().system<NetworkClient>();
    // Outside a room a click does nothing. Each player has one value under the key, so voting for
    // a second map replaces the first vote.
    if (net.inRoom()) net.SetPlayerProperties({{MatchKeys::Vote, mapName}});
}

int VoteForMap::votes() const {
    int n = 0;
    for (const NetPlayer& p : world().system<NetworkClient>().playerList()) {
        std::string vote;
        // A player who has no vote property yet is not counted.
        if (p.get(MatchKeys::Vote, vote) && vote == mapName) ++n;
    }
    return n;
}

void VoteForMap::Update() {
    NetworkClient& net = world().system<NetworkClient>();
    std::string mine;
    if (net.inRoom()) net.localPlayer().get(MatchKeys::Vote, mine);
    // The room is checked again here so that the tick goes out once the player is outside a room.
    if (Image* tick = tickImage.get()) tick->setEnabled(net.inRoom() && mine == mapName);
    if (Text* count = voteCountText.get()) count->text = std::to_string(votes());
}

void MapVoteList::Deserialize(Fields& f) {
    f.get("rowHeight", rowHeight);
    // With a height of 0 all rows would start at the same y, and a negative one would reverse
    // their order.
    if (rowHeight <= 0) f.error("rowHeight", "must be more than 0");
}

std::vector<std::string> MapVoteList::mapNames(const Content& content) {
    std::vector<std::string> maps;
    // Every scene that is not one of the game's own screens is a map.
    for (const std::string& scene : content.sceneNames())
        if (scene != SceneNames::Main && scene != SceneNames::Login && scene != SceneNames::Splash &&
            scene != SceneNames::Privacy)
            maps.push_back(scene);
    return maps;
}

void MapVoteList::Awake() {
    World& w = world();
    const std::vector<std::string> maps = mapNames(w.content());
    for (size_t i = 0; i < maps.size(); ++i) {
        GameObject* row = w.createObject("Vote " + maps[i], transform());
        auto* background = row->AddComponent<Image>();
        // With a row height of 40 the third row (i = 2) starts at y 80 and is 36 high, which
        // leaves a gap of 4 before the next.
        background->rect = Rect(0, rowHeight * static_cast<float>(i), 240, rowHeight - 4);
        auto* button = row->AddComponent<Button>();
        // Dark under the white label and count (white ones hid them).
        background->color = button->color = Color{0.22f, 0.26f, 0.32f, 0.95f};
        auto* vote = row->AddComponent<VoteForMap>();
        // The name can be set after the component is added because VoteForMap::Awake does not read
        // it; the handler uses it only on a click.
        vote->mapName = maps[i];
        auto* label = w.createObject("Label", row->transform())->AddComponent<Text>();
        label->rect = Rect(8, 0, 170, rowHeight - 4);
        label->text = maps[i];
        vote->voteCountText = w.createObject("Count", row->transform())->AddComponent<Text>();
        vote->voteCountText->rect = Rect(180, 0, 30, rowHeight - 4);
        vote->tickImage = w.createObject("Tick", row->transform())->AddComponent<Image>();
        vote->tickImage->rect = Rect(212, 4, 24, 24);
        vote->tickImage->sprite = "tick";
        vote->tickImage->setEnabled(false);
        // The click handler holds a Ref instead of the raw pointer and resolves it on each click,
        // so it does nothing when the vote component is gone.
        Ref<VoteForMap> target(vote);
        button->onClick.push_back([target] {
            if (VoteForMap* v = target.get()) v->VoteForThisMap();
        });
    }
}

}  // namespace sk
