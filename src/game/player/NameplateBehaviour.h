// NameplateBehaviour: one name plate, a widget with the player's name (a text on its root) and rank
// picture (an image on its first child) that follows a character on screen. NameplatesHandler makes,
// binds, shows, hides and places the plates.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class Camera;
class Image;
class Text;
class Widget;

class NameplateBehaviour : public Component {
public:
    SK_COMPONENT(NameplateBehaviour)

    Ref<Image> rankSprite;
    Ref<Text> playername;
    // The character the plate follows.
    Ref<Transform> controller;
    // The player it names (actor number; 0: none).
    int actorNumber = 0;

    // How far over the character's origin the plate floats, in units of its scale.
    static constexpr float kHeight = 5;

    void Start() override;
    // Places the plate over its character as the camera sees it (none: left where it is) and fills in
    // the name and rank. The handler calls it every frame for each shown plate, after all other
    // per-frame work, so the plate sits where the character ended the frame.
    void follow(const Camera* camera);

private:
    void findParts();
    Ref<Widget> widget_;
};

}  // namespace sk
