// VersionChecker: the content version of this build. Room creation writes it as the room's "Version" and
// joining refuses a room made by a newer version, showing `popup`.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/net/RoomOptions.h"

namespace sk {

class VersionChecker : public Component {
public:
    SK_COMPONENT(VersionChecker)
    static constexpr int kDefaultVersion = 1;

    static inline WorldStatic<Ref<VersionChecker>> instance;

    int currentVersion = kDefaultVersion;
    // Shown when a room needs a newer version (scene data; may be absent).
    Ref<GameObject> popup;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;

    // The version of the world's checker, or the default when the scene has none.
    static int current(World& world);
    // True when the room was made by a newer version than `version`, or says so in a form that cannot be
    // read (then nothing can promise the two agree).
    static bool needsNewer(const RoomInfo& room, int version);
    // Shows the popup (logged when the scene has none).
    void ShowPopup();
};

}  // namespace sk
