// A name plate: its parts, its place over the character and what it shows.
#include "game/player/NameplateBehaviour.h"

#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/player/ShownName.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"
#include "platform/net/NetworkClient.h"
#include "platform/render/Camera.h"

namespace sk {

void NameplateBehaviour::findParts() {
    playername = GetComponent<Text>();
    widget_ = GetComponent<Widget>();
    const auto& children = transform()->children();
    rankSprite = children.empty() ? nullptr : children.front()->gameObject()->GetComponent<Image>();
    // Names come from other players: markup in them is shown as written.
    if (Text* t = playername.get()) t->richText = false;
}

void NameplateBehaviour::Start() {
    findParts();
}

void NameplateBehaviour::follow(const Camera* cam) {
    if (!playername && !rankSprite) findParts();
    const Transform* target = controller.get();
    if (Widget* w = widget_.get(); w && target && cam) {
        const Vector3 over = target->position() + Vec3::up * (target->localScale.y * kHeight);
        const Vector3 p = cam->WorldToScreenPoint(over);
        w->setScreenPoint({p.x, p.y});
    }
    const NetworkClient& net = world().system<NetworkClient>();
    const NetPlayer* owner = net.inRoom() ? net.findPlayer(actorNumber) : nullptr;
    if (!owner) return;
    if (Image* img = rankSprite.get()) {
        // A level that is missing or not a number shows the first rank.
        int32_t level = 1;
        owner->get(MatchKeys::Level, level);
        const GameResources* res = GameResources::instance.in(world()).get();
        img->sprite = res ? res->GetRankSpriteByLevel(level).name : std::string();
        // Without a rank picture the image stays out of sight (an image without a sprite is a plain box).
        if (GameObject* o = img->gameObject(); o->activeSelf() == img->sprite.empty())
            o->SetActive(!img->sprite.empty());
    }
    if (Text* t = playername.get()) t->text = shownName(owner->nickName);
}

}  // namespace sk
