// Body-part hits turned into character damage.
#include "game/player/HitBox.h"

#include "game/player/PlayerDamage.h"

namespace sk {

void HitBox::Awake() {
    onMessage("ApplyDamage", &HitBox::ApplyDamage);
}

void HitBox::ApplyDamage(float damage) {
    if (PlayerDamage* pd = playerDamage.get()) pd->TotalDamage(maxDamage + damage);
}

}  // namespace sk
