// The stored keys' read rules.
#include "game/accounts/StoredKeys.h"

#include <algorithm>

#include "platform/store/PlayerPrefs.h"

namespace sk::StoredKeys {

std::string LoadoutSlot(int index) {
    return LoadoutSlotPrefix + std::to_string(index);
}

int32_t readLevel(const PlayerPrefs& prefs, int32_t absent) {
    // `absent` is returned as given, without the clamp, so a caller may pass a value outside 1..50
    // to recognise a missing key.
    if (!prefs.hasKey(Level)) return absent;
    return std::clamp(prefs.getInt(Level), kMinLevel, kMaxLevel);
}

float readExperience(const PlayerPrefs& prefs) {
    const int32_t whole = readTotal(prefs, Experience);
    if (prefs.hasKey(ExactExperience)) {
        const float exact = prefs.getFloat(ExactExperience);
        // The cast drops the fraction: an exact 120.75 is kept beside a stored 120, but beside 130
        // the result is 130. NaN and negatives fail the first test, so they never reach the cast.
        if (exact >= 0 && static_cast<int64_t>(exact) == whole) return exact;
    }
    return static_cast<float>(whole);
}

int32_t readTotal(const PlayerPrefs& prefs, const char* key) {
    return std::max(0, prefs.getInt(key));
}

float readSensitivity(const PlayerPrefs& prefs) {
    const float v = prefs.getFloat(Sensitivity);
    // Also NaN reads as the default: it compares false with everything.
    if (v == 0 || !(v == v)) return 1.5f;
    return std::clamp(v, 0.1f, 10.0f);
}

int32_t readQuality(const PlayerPrefs& prefs) {
    // A missing key would read 0, the same as a stored 0, hence the hasKey test.
    return prefs.hasKey(Quality) ? prefs.getInt(Quality) : 3;
}

}  // namespace sk::StoredKeys
