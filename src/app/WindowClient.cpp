// WindowClient: the frame of a window client, from a world's state to pixels and samples.
#include "app/WindowClient.h"

#include <chrono>

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/TextureTable.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/TextMetrics.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/render/FontFace.h"
#include "platform/render/GuiRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/window/AudioOutput.h"
#include "platform/window/WindowInput.h"

namespace sk::app {

namespace {

// Opens the window, font, renderers and, if wanted, sound, then turns the world being shown into
// frames, audio and captured pixels. Several worlds can be attached to the same input and font,
// but drawing and sound use only the one shown_ points at. That pointer does not own its world, so
// detach a world before destroying it if the client is to be used further. Texture colours are
// looked up through the shown world and cached for the client's lifetime.
double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A character's team colour: its owner's team property, as the match manager colours the teams.
std::optional<Color> teamColorOf(const GameObject& o) {
    // Climbs to the topmost parent, since the network view and player controller are looked for
    // there while the object passed in may be a body part.
    const GameObject* root = &o;
    while (root->parentObject())
        root = root->parentObject();
    const NetworkView* view = root->GetComponent<NetworkView>();
    if (!view) return std::nullopt;
    std::string team;
    view->owner().get(MatchKeys::TeamName, team);
    // The controller's own team is used only while the owner has no team property.
    if (team.empty())
        if (const auto* p = root->GetComponent<PlayerNetworkController>()) team = p->playerTeam;
    const RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(o.world()).get();
    // Without a match manager or a team there is no colour to give; the same goes for a team that
    // matches neither side.
    if (!m || team.empty()) return std::nullopt;
    if (team == m->team_1.teamName) return m->team_1_Color;
    if (team == m->team_2.teamName) return m->team_2_Color;
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<WindowClient>> WindowClient::open(const Options& o) {
    auto window = Window::open(o.window);
    if (!window) return fail(window.error());
    auto font = FontFace::load(defaultFontPath());
    if (!font) return fail(font.error());
    std::unique_ptr<WindowClient> c(new WindowClient());
    // The window comes before the renderers because both are built on its GL functions.
    c->window_ = std::move(*window);
    c->font_ = *font;
    c->scene_ = std::make_unique<SceneRenderer>(c->window_->gl());
    // The constructor cannot return a Result, so a failed set-up is read from error(). Returning
    // here destroys c and everything opened so far.
    if (!c->scene_->error().empty()) return fail(c->scene_->error());
    c->gui_ =
        std::make_unique<GuiRenderer>(c->window_->gl(), c->font_, Content::defaultDirectory() / "textures");
    if (!c->gui_->error().empty()) return fail(c->gui_->error());
    c->input_ = std::make_shared<WindowInput>();
    if (o.sound) {
        // No sound device: the game plays on in silence.
        if (auto audio = AudioOutput::open(Content::defaultDirectory() / "audio"))
            c->audio_ = std::move(*audio);
    }
    c->view_.setTeamColor(&teamColorOf);
    // Captures the plain pointer because c is moved out on return. The object itself stays where
    // it is on the heap, and the callback is held by its member view_, so the two share one
    // lifetime.
    c->view_.setTextureColor([raw = c.get()](const std::string& name) { return raw->textureColor(name); });
    return c;
}

WindowClient::~WindowClient() = default;

void WindowClient::attach(World& world) {
    world.system<Input>().setSource(input_);
    world.system<TextMetrics>().install(font_);
    // Only the first world attached becomes the shown one; later ones get input and font but stay
    // off screen until show or watch.
    if (!shown_) shown_ = &world;
}

void WindowClient::show(World& world) {
    // The previous world lets go of the keys it was holding.
    input_->releaseAll();
    // The old world loses the input source, so keys reach only the new one. Showing the same world
    // again releases its keys but leaves it connected.
    if (shown_ && shown_ != &world) shown_->system<Input>().setSource(nullptr);
    attach(world);
    // Needed after attach, which leaves shown_ alone when a world is already shown.
    shown_ = &world;
}

// Draws a world without giving it the window's input; a world attached earlier keeps its input
// source.
void WindowClient::watch(World& world) {
    world.system<TextMetrics>().install(font_);
    shown_ = &world;
}

void WindowClient::detach(World& world) {
    // Compared first, so a source that something else has set on this world is left in place.
    if (world.system<Input>().source() == input_.get()) world.system<Input>().setSource(nullptr);
    if (shown_ == &world) {
        input_->releaseAll();
        // From here drawFrame returns zero times and playSound does nothing, until another world
        // is attached, shown or watched.
        shown_ = nullptr;
    }
}

bool WindowClient::pollEvents() {
    return window_->pollEvents(*input_);
}

FrameTimes WindowClient::drawFrame(bool present) {
    FrameTimes t;
    if (!shown_) return t;
    World& w = *shown_;
    Display& display = w.system<Display>();
    // Must come before the size is read, so that this frame is drawn at the size the display now
    // asks for.
    window_->follow(display);
    const int width = window_->width(), height = window_->height();
    auto start = std::chrono::steady_clock::now();
    // The game's quality level (the settings screen's) decides what the scene draws.
    const SceneStyle style = sceneStyleForQuality(display.qualityLevel());
    if (const Camera* cam = Camera::main(w)) {
        view_.collect(w, *cam, frame_);
        // Measured from the same start as the scene time, so it is a part of that time and not an
        // addition to it.
        t.collect = msSince(start);
        scene_->draw(frame_, style, width, height);
    } else {
        // With no camera an empty frame is still drawn, and lastScene does not keep the shapes of
        // an earlier one.
        frame_ = SceneFrame{};
        scene_->draw(frame_, style, width, height);
    }
    // Finishing before the clock is read counts the scene's drawing here rather than in the GUI's
    // time. Without present there is no such wait, and t.present keeps its initial value.
    if (present) window_->finish();
    t.scene = msSince(start);
    start = std::chrono::steady_clock::now();
    const Gui& gui = w.system<Gui>();
    gui_->draw(gui.drawOrder(), width, height);
    if (present) window_->finish();
    t.gui = msSince(start);
    if (present) {
        start = std::chrono::steady_clock::now();
        window_->present();
        t.present = msSince(start);
    }
    return t;
}

std::optional<Color> WindowClient::textureColor(const std::string& name) {
    // Failed lookups are cached too, as an empty optional, so a bad texture is not read again and
    // its warning is logged once.
    if (auto it = textureColors_.find(name); it != textureColors_.end()) return it->second;
    std::optional<Color> found;
    if (shown_) {
        auto table = TextureTable::of(shown_->content());
        const TextureEntry* e = table ? table->find(name) : nullptr;
        if (e) {
            if (auto image = readPng((Content::defaultDirectory() / "textures" / e->file).string());
                image && image->width > 0 && image->height > 0) {
                // The plain average over all pixels, alpha included: one pixel of (1, 0, 0, 1) and
                // one of (0, 0, 1, 1) give (0.5, 0, 0.5, 1). The size check above keeps the count
                // from being zero.
                Vector4 sum(0);
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x)
                        sum += Vector4(image->pixel(x, y));
                found = Color(sum / static_cast<float>(image->width * image->height));
            }
        }
        if (!found)
            shown_->log().warning("window: texture \"" + name +
                                  "\" is not in the texture table or unreadable");
    }
    textureColors_.emplace(name, found);
    return found;
}

void WindowClient::playSound(double seconds) {
    // audio_ is null when sound was not wanted or no device opened, and the call then does
    // nothing.
    if (audio_ && shown_) audio_->mix(shown_->system<AudioSystem>(), seconds);
}

PixelImage WindowClient::capture() const {
    return window_->readPixels();
}

}  // namespace sk::app
