// logo: the splash screen. After four seconds the front picture is wiped away from the right edge at 180
// pixels a second, uncovering the picture behind it; once the wiped width passes the screen width the
// login scene is loaded.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class logo : public Component {
public:
    SK_COMPONENT(logo)
    static constexpr float kHoldSeconds = 4;
    static constexpr float kWipePixelsPerSecond = 180;

    float timer = 0;           // seconds since the splash started
    float timer2 = 0;          // width in pixels already wiped
    std::string blackScreen;   // the picture that is wiped away (scene data)
    std::string blackScreen2;  // the picture behind it (scene data)

    void Deserialize(Fields& f) override;
    void Update() override;
    void OnGUI() override;

    bool loadAsked() const { return loadAsked_; }

private:
    bool loadAsked_ = false;
};

}  // namespace sk
