// Settings: the player's look sensitivity and graphics quality level, restored from the store, shown on
// the settings screen of the scene (lobby or match) and stored on every change. While the player
// drives, the vehicles suspend the on-foot look (`Sensitivity` 0) and give it back with
// RestoreSensitivity when he leaves; the player's choice is `OriginalSensitivity` throughout.
// One per client: the first survives scene loads and a later one removes itself.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class SettingsPanel;

// Keyboard layout choice; kept in memory only, nothing reads it yet.
enum class KeyboardStyle { wasd = 0, zqsd = 1 };

class Settings : public Component {
    SK_COMPONENT(Settings)

public:
    static inline WorldStatic<Ref<Settings>> instance;

    // What the look turns with before anything is loaded, and what a stored 0 means.
    static constexpr float kDefaultSensitivity = 1.5f;
    static constexpr float kMinSensitivity = 0.1f;
    static constexpr float kMaxSensitivity = 10;

    float OriginalSensitivity = 0;            // the player's choice; 0 until loaded
    bool IsInGame = false;                    // in a map scene (set by the connection manager on loads)
    float Sensitivity = kDefaultSensitivity;  // what the first-person look turns with
    KeyboardStyle style = KeyboardStyle::wasd;

    void Awake() override;
    void OnDestroy() override;

    // Loads both settings from the store, applies the quality level and shows both on the scene's
    // settings screen. Runs at creation and after every scene load.
    void OnStart();
    // Reads "sensitivity" from the store: absent or 0 is the default, anything else is clamped.
    void Load();
    // Shows the current quality level's name on the scene's settings screen (none there: nothing).
    void ApplyFeedback();
    // One quality level up or down (held within the levels there are), shown and stored.
    void SetNextQualityLevel();
    void SetPreviousQualityLevel();
    // The player's new choice, clamped to 0.1..10 and stored; a value that is not a number changes
    // nothing. While the look is suspended (driving) it stays suspended and takes the choice on exit.
    void UpdateSensitivity(float sens);
    void UpdateKeyboardStyle(KeyboardStyle s) { style = s; }
    // Entering a vehicle: the on-foot look stands still until RestoreSensitivity.
    void SuspendSensitivity();
    // Back to the player's choice after driving; never 0, even when nothing was loaded.
    void RestoreSensitivity();
    bool sensitivitySuspended() const { return suspended_; }
    // Fills the scene's settings screen with the current values (the screen calls it when it starts).
    void show();

    // The sensitivity the world's first-person look turns with (the default without settings).
    static float lookSensitivity(World& world);
    // The settings of `world`, or null.
    static Settings* of(World& world) { return instance.in(world).get(); }

private:
    void setQuality(int level);
    bool suspended_ = false;
    bool duplicate_ = false;
};

}  // namespace sk
