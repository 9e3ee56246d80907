// ScorePlayerSlot: one row of a scoreboard (name, kills, deaths, ping and the rank icon), made from the
// row template by ScoreBoard and ScoreboardDM. What another player published is shown on one line,
// trimmed, capped and drawn literally, so a nickname cannot break or restyle the board.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"

namespace sk {

class ScorePlayerSlot : public Component {
public:
    SK_COMPONENT(ScorePlayerSlot)

    // Most characters a name keeps on the board; counts and pings keep fewer.
    static constexpr size_t kNameChars = 32;
    static constexpr size_t kNumberChars = 10;

    // Template data: paths of the row's texts and its image.
    Ref<Text> Playername;
    Ref<Text> Kills;
    Ref<Text> Deaths;
    Ref<Text> Ping;
    Ref<Image> RankSprite;

    void Deserialize(Fields& f) override;
    // Containers may rescale new children; the row keeps its own size.
    void LateUpdate() override;

    // Fills the row: the name, the two counts, the ping followed by "ms" and the level's rank icon.
    void Fill(int32_t level, const std::string& name, const std::string& kills, const std::string& deaths,
              const std::string& ping);

    // Outside text as the board shows it: one line without control characters, trimmed, at most
    // `maxChars` characters.
    static std::string shown(const std::string& text, size_t maxChars);
    // Makes a row from the template under `parent` (last in its order) and fills it; null when the
    // template cannot be built or has no ScorePlayerSlot.
    static ScorePlayerSlot* Create(World& world, const std::string& templateName, Transform* parent,
                                   int32_t level, const std::string& name, const std::string& kills,
                                   const std::string& deaths, const std::string& ping);
};

}  // namespace sk
