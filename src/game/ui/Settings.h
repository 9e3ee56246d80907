// Settings: the player's look sensitivity, restored from the store and kept there on every change.
// While the player drives, the vehicles set `Sensitivity` to 0 so the on-foot look stands still, and
// give it back with RestoreSensitivity when he leaves.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Settings : public Component {
    SK_COMPONENT(Settings)

public:
    static inline WorldStatic<Ref<Settings>> instance;

    // What the look turns with before anything is loaded, and what a stored 0 means.
    static constexpr float kDefaultSensitivity = 1.5f;
    static constexpr float kMinSensitivity = 0.1f;
    static constexpr float kMaxSensitivity = 10;

    float OriginalSensitivity = 0;            // the player's choice; 0 until loaded
    float Sensitivity = kDefaultSensitivity;  // what the first-person look turns with

    void Awake() override;
    void OnDestroy() override;

    // Reads "sensitivity" from the store: absent or 0 is the default, anything else is clamped.
    void Load();
    // The player's new choice, clamped and stored.
    void UpdateSensitivity(float sens);
    // Back to the player's choice after driving; never 0, even when nothing was loaded.
    void RestoreSensitivity();

    // The sensitivity the world's first-person look turns with (the default without settings).
    static float lookSensitivity(World& world);
};

}  // namespace sk
