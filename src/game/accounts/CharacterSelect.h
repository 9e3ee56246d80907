// CharacterSelect: one character's button on the character screen (a choice per team, locked below a
// level). Stats: the profile panel (level, rank icon, kills, deaths, experience, server counts).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"

namespace sk {

class Image;
class Slider;
class Text;

class CharacterSelect : public Component {
public:
    SK_COMPONENT(CharacterSelect)

    // Template data: "characterPrefab" (a character template's name), "characterTeam", "isDefault",
    // "levelReq", "selected", "unselected" (sprites), "Ico" (image), "Lock" (object).
    void Deserialize(Fields& f) override;
    void Awake() override;
    void FixedUpdate() override;

    std::string characterPrefab;
    int32_t characterTeam = 1;  // 1: team 1; anything else: team 2
    bool isDefault = false;
    int32_t levelReq = 0;
    std::string selected, unselected;
    Ref<Image> Ico;
    Ref<GameObject> Lock;

    // The button: choose this character for its team.
    void Select();
    // "Team1_SelectedCharacter" or "Team2_SelectedCharacter".
    const char* teamKey() const;
};

class Stats : public Component {
public:
    SK_COMPONENT(Stats)

    // Template data: "experianceBar" (slider), "rankImage" (image), and the texts "level", "rank",
    // "kills", "deaths", "openRooms", "playersOnline", "experiance".
    void Deserialize(Fields& f) override;
    void Start() override;

    Ref<Slider> experianceBar;
    Ref<Image> rankImage;
    Ref<Text> level, rank, kills, deaths, openRooms, playersOnline, experiance;

    void UpdateExp();
    void UpdatePlayers();

private:
    Sequence RefreshPlayers();
    SequenceHandle refreshing_;
};

}  // namespace sk
