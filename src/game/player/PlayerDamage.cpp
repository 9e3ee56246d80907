// Health bookkeeping on the character's own copy.
#include "game/player/PlayerDamage.h"

#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"

namespace sk {

void PlayerDamage::Deserialize(Fields& f) { f.get("hp", hp); }

void PlayerDamage::TotalDamage(float damage) {
    if (disableDamage) return;
    applyLocally(damage);
}

void PlayerDamage::ApplyFallDamage(float damage) { applyLocally(damage); }

void PlayerDamage::applyLocally(float damage) {
    if (weKilled || !std::isfinite(damage) || damage < 0) return;
    currentHp -= damage;
    if (currentHp < 0) {
        currentHp = 0;
        weKilled = true;
        log().info(str(gameObject()->name, " died"));
    }
}

}  // namespace sk
