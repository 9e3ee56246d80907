// RankingPlayerSpot: one row of a ranking list: position, level and name (up to the at sign), kills,
// deaths and the rank icon of the level. The list sets `account` and calls Feed.
#pragma once

#include "game/accounts/Account.h"
#include "platform/core/Component.h"

namespace sk {

class Image;
class Text;

class RankingPlayerSpot : public Component {
public:
    SK_COMPONENT(RankingPlayerSpot)

    // The content template of a row, for lists that build one row per account.
    static constexpr const char* kTemplate = "ui/rankingPlayerSpot";

    Account account;
    // Template data: paths from the row's root.
    Ref<Text> Rank, LevelAndUsername, Kills, Deaths;
    Ref<Image> RankSprite;

    void Deserialize(Fields& f) override;
    // Writes the account into the row's texts and icon.
    void Feed();
    // A list's layout may scale its rows; a row is always drawn at its own size.
    void LateUpdate() override;
};

}  // namespace sk
