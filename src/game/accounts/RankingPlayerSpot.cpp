// One row of a ranking list.
#include "game/accounts/RankingPlayerSpot.h"

#include "game/accounts/GameResources.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"

namespace sk {

namespace {
// Longest name a row shows.
constexpr size_t kShownRankingChars = 32;
}  // namespace

void RankingPlayerSpot::Deserialize(Fields& f) {
    f.getComponentRef("Rank", Rank);
    f.getComponentRef("LevelAndUsername", LevelAndUsername);
    f.getComponentRef("Kills", Kills);
    f.getComponentRef("Deaths", Deaths);
    f.getComponentRef("RankSprite", RankSprite);
}

void RankingPlayerSpot::Feed() {
    // Names come from other players through the service: only the part before the at sign, drawn as
    // typed (no markup), on one line.
    const std::string name = displayText(account.displayName(), kShownRankingChars);
    setLiteral(Rank, str("# ", account.PositionInRanking));
    setLiteral(LevelAndUsername, str(account.level, ". ", name));
    setLiteral(Kills, str(account.kills));
    setLiteral(Deaths, str(account.deaths));
    if (Image* icon = RankSprite.get()) {
        const GameResources* res = GameResources::instance.in(world()).get();
        icon->sprite = res ? res->GetRankSpriteByLevel(account.level).name : std::string();
    }
}

void RankingPlayerSpot::LateUpdate() {
    transform()->localScale = Vector3(1, 1, 1);
}

}  // namespace sk
