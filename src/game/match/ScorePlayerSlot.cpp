// A scoreboard row.
#include "game/match/ScorePlayerSlot.h"

#include "game/accounts/GameResources.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/core/WorldStatic.h"

namespace sk {

namespace {
// The ranks as the content gives them, for a match scene played without the game's resources (which
// survive from the login scene in the application).
WorldStatic<std::vector<GameRank>> contentRanks;

// Asks the world's GameResources first and falls back to the ranks read from the content, which
// are kept per world so that later rows need not load them again.
Sprite rankIcon(World& world, int32_t level) {
    if (GameResources* resources = GameResources::instance.in(world).get())
        return resources->GetRankSpriteByLevel(level);
    std::vector<GameRank>& ranks = contentRanks.in(world);
    // An empty list counts as not loaded, so content without ranks is asked again for the next
    // row.
    if (ranks.empty()) ranks = GameResources::ranksFrom(world.content());
    for (const GameRank& r : ranks)
        if (r.level == level && r.rankIco.exists()) return r.rankIco;
    // A level with no rank, or whose rank icon does not exist, gets the first rank's icon: with
    // ranks 1, 2 and 3, level 9 shows the icon of rank 1.
    return ranks.empty() ? Sprite{} : ranks.front().rankIco;
}
}  // namespace

void ScorePlayerSlot::Deserialize(Fields& f) {
    f.getComponentRef("Playername", Playername);
    f.getComponentRef("Kills", Kills);
    f.getComponentRef("Deaths", Deaths);
    f.getComponentRef("Ping", Ping);
    f.getComponentRef("RankSprite", RankSprite);
}

void ScorePlayerSlot::LateUpdate() {
    transform()->localScale = Vector3(1, 1, 1);
}

std::string ScorePlayerSlot::shown(const std::string& text, size_t maxChars) {
    // Cleaned before the trim (a tab or a line break at either end becomes a blank), capped after it.
    return displayText(trim(displayText(text, text.size())), maxChars);
}

void ScorePlayerSlot::Fill(int32_t level, const std::string& name, const std::string& kills,
                           const std::string& deaths, const std::string& ping) {
    auto put = [](const Ref<Text>& t, std::string value) {
        if (Text* text = t.get()) {
            // Rich text is switched off before the value goes in, so markup in a nickname is drawn
            // as plain characters. A text that does not resolve is skipped and the other fields
            // are still filled.
            text->richText = false;
            text->text = std::move(value);
        }
    };
    put(Playername, shown(name, kNameChars));
    put(Kills, shown(kills, kNumberChars));
    put(Deaths, shown(deaths, kNumberChars));
    // The unit is added after the cap and cannot be cut off: a ping of 12 digits keeps 10 and then
    // gets "ms".
    put(Ping, shown(ping, kNumberChars) + "ms");
    if (Image* icon = RankSprite.get()) icon->sprite = rankIcon(world(), level).name;
}

ScorePlayerSlot* ScorePlayerSlot::Create(World& world, const std::string& templateName, Transform* parent,
                                         int32_t level, const std::string& name, const std::string& kills,
                                         const std::string& deaths, const std::string& ping) {
    Result<GameObject*> made = world.tryInstantiate(templateName, {}, Quaternion{1, 0, 0, 0}, parent);
    if (!made) {
        world.log().error(str("scoreboard: no row: ", made.error()));
        return nullptr;
    }
    GameObject* row = *made;
    auto* slot = row->GetComponent<ScorePlayerSlot>();
    if (!slot) {
        world.log().error(str("scoreboard: the row template \"", templateName, "\" has no ScorePlayerSlot"));
        // The row already stands under its parent at this point, so it is destroyed here;
        // otherwise an unfilled row would stay on the board.
        world.destroy(row);
        return nullptr;
    }
    slot->Fill(level, name, kills, deaths, ping);
    return slot;
}

}  // namespace sk
