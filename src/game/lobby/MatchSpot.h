// MatchSpot: one entry of the lobby's match list. It shows a room (name, map, players) and joins it:
// refused here with a popup for an empty loadout or a room of a newer content version; a room with a
// password first opens the password row, and the typed text goes to the relay, which alone checks it.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/gui/PointerHandler.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RoomOptions.h"

namespace sk {

class InputField;
class Text;
class Widget;

class MatchSpot : public Component, public PointerHandler, public INetworkCallbacks {
    SK_COMPONENT(MatchSpot)

public:
    static constexpr const char* kIncorrectPassword = "Incorrect Password!";
    static constexpr const char* kUnreadableVersion =
        "This match names a game version that cannot be read, so it cannot be joined.";

    RoomInfo room;
    Ref<Text> MatchName, MapName, Players;
    Ref<GameObject> PassObject;
    // Shown for a room that asks for a password (scene data; may be absent).
    Ref<GameObject> LockMark;
    Ref<InputField> PasswordInput;
    Ref<Text> PasswordAdvice;
    Color HoverColor{0.35f, 0.4f, 0.5f, 1};
    Color originalColor{1, 1, 1, 1};

    void Deserialize(Fields& f) override;
    void Awake() override;
    void LateUpdate() override;

    void Feed(const RoomInfo& info);
    void JoinMatch();
    // True while a join this entry asked for has not been answered.
    bool joining() const { return joining_; }

    void OnPointerEnter() override;
    void OnPointerExit() override;

    void OnJoinedRoom() override { joining_ = false; }
    void OnJoinRoomFailed(NetError code, const std::string& message) override;

private:
    Widget* background() const;
    bool joining_ = false;
};

}  // namespace sk
