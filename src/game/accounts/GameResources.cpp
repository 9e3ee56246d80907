// The resource holder's share of a kill: experience, levels and kill streaks of the current account.
#include "game/accounts/GameResources.h"

#include <algorithm>
#include <cmath>

#include "game/accounts/Authentication.h"
#include "game/accounts/Progression.h"
#include "game/match/MatchKeys.h"
#include "game/player/PlayerNetworkController.h"
#include "game/ui/Audio.h"
#include "game/ui/PopupInfoMessage.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/net/NetworkClient.h"

namespace sk {

void GameResources::Deserialize(Fields& f) {
    f.get("ExpForKill", ExpForKill);
    f.get("baseExp", baseExp);
    f.get("CursorLocked", CursorLocked);
    readClip(f, "levelUpClip", levelUpClip);
    readClips(f, "KillSpreeClips", KillSpreeClips);
    if (!(baseExp > 0) || !std::isfinite(baseExp)) {
        f.error("baseExp", "must be a positive number");
        baseExp = 1.5f;
    }
}

std::vector<GameRank> GameResources::ranksFrom(const Content& content) {
    std::vector<std::string> icons;
    Fields::Context context;
    if (std::optional<Fields> t = content.table(kRankIconsTable, context))
        for (size_t i = 0; i < t->arraySize("icons"); ++i)
            icons.push_back(t->textAt("icons", i).value_or(std::string()));
    std::vector<GameRank> ranks;
    for (int32_t level = 1; level <= kMaxAccountLevel; ++level) {
        GameRank r;
        r.level = level;
        const std::string name = str("icons/", level);
        // Only an icon the content lists under its own name is a picture, and, where the content knows
        // its sprites, only one that ships.
        const bool listed = static_cast<size_t>(level - 1) < icons.size() && icons[level - 1] == name;
        const bool ships = content.spriteNames().empty() || content.hasSprite(name);
        if (listed && ships) r.rankIco.name = name;
        ranks.push_back(std::move(r));
    }
    return ranks;
}

void GameResources::Awake() {
    // The first scene comes back (the login scene after a match): the holder of the first stays.
    if (GameResources* first = instance.in(world()).get();
        first && first != this && first->gameObject()->dontDestroyOnLoad) {
        duplicate_ = true;
        world().destroy(this);
        return;
    }
    instance.in(world()) = Ref<GameResources>(this);
    if (gameObject()->parentObject() == nullptr) gameObject()->dontDestroyOnLoad = true;
    Ranks = ranksFrom(world().content());
}

void GameResources::OnDestroy() {
    if (!duplicate_ && instance.in(world()) == this) instance.in(world()) = Ref<GameResources>();
}

void GameResources::Update() {
    // The match manager also locks and frees the cursor; the flag is applied when it changes.
    if (CursorLocked != cursorApplied_) {
        Display& display = world().system<Display>();
        display.setCursorLock(CursorLocked ? CursorLockMode::Locked : CursorLockMode::None);
        display.setCursorVisible(!CursorLocked);
        cursorApplied_ = CursorLocked;
    }
    KillingSpreeTimer += time().deltaTime;
}

Sprite GameResources::GetRankSpriteByLevel(int32_t level) const {
    if (Ranks.empty()) return {};
    for (const GameRank& r : Ranks)
        if (r.level == level && r.rankIco.exists()) return r.rankIco;
    return Ranks.front().rankIco;
}

void GameResources::announce(const std::string& text, const AudioClip& clip) {
    if (!clip.empty()) Audio::PlaySound(world(), clip, 1.0f, transform()->position(), true);
    if (!text.empty()) PopupInfoMessage::Show(world(), text, Color{1, 0, 0, 1});
}

void GameResources::GetExp(float exp) {
    expGained += exp;
    ++killsGranted;
    Account& a = Authentication::MyAccount.in(world());
    const float gained = a.experience + exp;
    bool rankUp = false;
    if (gained <= baseExp * a.level) {
        a.experience = gained;
    } else if (a.level < kMaxAccountLevel) {
        rankUp = true;
        if (!levelUpClip.empty()) Audio::PlaySound(world(), levelUpClip, 1.0f, transform()->position(), true);
        a.level = std::max(a.level, int32_t{0}) + 1;
        a.experience = 0;
        if (Authentication* auth = Authentication::instance.in(world()).get()) auth->PushProgress();
        NetworkClient& net = world().system<NetworkClient>();
        if (net.inRoom()) net.SetPlayerProperties({{MatchKeys::Level, a.level}});
        log().info(str("GameResources: rank up to ", a.level));
    }
    // A kill within the streak time of the one before continues the streak; the first starts one.
    if (KillingSpreeTimer > kStreakSeconds) {
        killingSpreeMultiplier = 0;
    } else {
        const int m = std::clamp(killingSpreeMultiplier, 0, kStreakAnnouncements - 1);
        if (killingSpreeMultiplier < std::numeric_limits<int32_t>::max()) ++killingSpreeMultiplier;
        const AudioClip none;
        const AudioClip& clip = static_cast<size_t>(m) < KillSpreeClips.size() ? KillSpreeClips[m] : none;
        // One notice line: a new rank stays on it; the streak is still heard.
        announce(rankUp ? std::string() : std::string(kStreakTexts[m]), clip);
    }
    if (rankUp) PopupInfoMessage::Show(world(), "Rank Up!", Color{1, 1, 0, 1});
    KillingSpreeTimer = 0;
}

void GameResources::addActor(PlayerNetworkController* actor) {
    if (std::find(PlayerActors.begin(), PlayerActors.end(), actor) == PlayerActors.end())
        PlayerActors.emplace_back(actor);
}

void GameResources::removeActor(PlayerNetworkController* actor) {
    std::erase_if(PlayerActors,
                  [&](const Ref<PlayerNetworkController>& r) { return !r || r.get() == actor; });
}

void LevelRequirement::Deserialize(Fields& f) {
    f.get("Level", Level);
}

}  // namespace sk
