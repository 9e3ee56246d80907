// The privacy screen.
#include "game/startup/PrivacyGDPR.h"

#include "game/accounts/StoredKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/web/Application.h"

namespace sk {

namespace {
// Shows the privacy screen or passes it by, depending on a stored number. Start makes the choice:
// it either hides the object and loads the next scene, or fills in the product name and leaves the
// screen waiting for messages. Agree writes the number that a later Start reads. The product name
// comes from the "data/game" table, with "Skirmish" when the table or its "name" field can't be
// read.
std::string productName(const Content& content) {
    Fields::Context context;
    std::string name;
    if (std::optional<Fields> game = content.table("data/game", context); game && game->get("name", name))
        return name;
    return "Skirmish";
}
}  // namespace

void PrivacyGDPR::Deserialize(Fields& f) {
    f.getComponentRef("GameName", GameName);
    f.get("URL", URL);
    f.get("Scene", Scene);
}

void PrivacyGDPR::Awake() {
    onMessage("CheckPrivacy", &PrivacyGDPR::CheckPrivacy);
    onMessage("Agree", [this](const MessageArg&) { (void)Agree(); });
}

void PrivacyGDPR::Start() {
    if (world().system<PlayerPrefs>().getInt(StoredKeys::Agree) == 1) {
        // Checked before hiding: with the object inactive and no scene to load, the player would
        // face an empty screen.
        if (world().content().hasScene(Scene)) {
            // Hidden before the drawing pass of this frame; the load takes effect at its end.
            gameObject()->SetActive(false);
            world().scenes().loadScene(Scene);
            return;
        }
        log().error(str("privacy: the scene \"", Scene, "\" to go on to does not exist; the screen stays"));
    }
    // Also reached when the player has agreed but the scene is missing, so the screen that stays
    // is filled in.
    if (Text* t = GameName.get()) {
        t->richText = false;
        t->text = productName(world().content());
    }
}

void PrivacyGDPR::CheckPrivacy() {
    (void)world().system<Application>().openURL(URL);
}

bool PrivacyGDPR::Agree() {
    if (!world().content().hasScene(Scene)) {
        log().error(str("privacy: not agreeing: the scene \"", Scene, "\" to go on to does not exist"));
        return false;
    }
    // Written only past the scene check, so a refusal leaves the stored value as it was.
    world().system<PlayerPrefs>().setInt(StoredKeys::Agree, 1);
    world().scenes().loadScene(Scene);
    return true;
}

}  // namespace sk
