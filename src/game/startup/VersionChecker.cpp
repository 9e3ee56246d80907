// The content version holder.
#include "game/startup/VersionChecker.h"

#include "game/accounts/AccountUtility.h"
#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Keeps the content version in one component per world and compares rooms with it. Awake puts the
// component in the world's instance slot, which the static current reads. The comparison in
// needsNewer uses only its arguments, so it works without a checker in the scene.
void VersionChecker::Deserialize(Fields& f) {
    f.get("currentVersion", currentVersion);
    if (currentVersion < 0) f.error("currentVersion", "must not be negative");
    f.getRef("popup", popup);
}

void VersionChecker::Awake() {
    instance.in(world()) = Ref<VersionChecker>(this);
    // The popup starts hidden, whatever state the scene saved it in; ShowPopup activates it.
    if (GameObject* p = popup.get()) p->SetActive(false);
}

void VersionChecker::OnDestroy() {
    // Cleared only while the slot still points here, so a checker that registered later is not
    // wiped out by this one going away.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<VersionChecker>();
}

int VersionChecker::current(World& world) {
    VersionChecker* v = instance.in(world).get();
    return v ? v->currentVersion : kDefaultVersion;
}

bool VersionChecker::needsNewer(const RoomInfo& room, int version) {
    auto it = room.customProperties.find(MatchKeys::Version);
    // A room that states no version is accepted.
    if (it == room.customProperties.end()) return false;
    // The property is read as text and parsed, so a room whose creator wrote it as a string compares too.
    std::string text;
    if (const auto* i = std::get_if<int32_t>(&it->second))
        text = std::to_string(*i);
    else if (const auto* s = std::get_if<std::string>(&it->second))
        text = *s;
    else
        return true;
    const std::optional<int32_t> theirs = AccountUtility::ParseInt32(text);
    // With version 1, a room saying 2 gives true; with version 2 it gives false, as equal versions
    // agree. Text that does not parse gives true.
    return !theirs || version < *theirs;
}

void VersionChecker::ShowPopup() {
    if (GameObject* p = popup.get())
        p->SetActive(true);
    else
        log().warning("version: this match needs a newer version of the game");
}

}  // namespace sk
