// IntegerSettingController: a stepper of the creation form. It moves an index of the connection
// manager through one of its option lists (round lengths or maximum players), stopping at both ends,
// and shows the value. The arrows send "Next" and "Previous".
#pragma once

#include <vector>

#include "platform/core/Component.h"

namespace sk {

class ConnectMenu;
class Text;

enum class SettingType { RoundTime = 0, MaxPlayers = 1 };

class IntegerSettingController : public Component {
    SK_COMPONENT(IntegerSettingController)

public:
    SettingType type = SettingType::RoundTime;
    Ref<Text> text;

    void Deserialize(Fields& f) override;
    void Awake() override;

    void Next();
    void Previous();
    void Feed();

private:
    // The option list and the index it moves, or false without a connection manager.
    bool target(const std::vector<int>*& list, int*& index) const;
};

}  // namespace sk
