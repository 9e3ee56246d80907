// WindowClient: one window showing one client world: its camera's view of the scene, its GUI display
// list on top, its sound; the window's keyboard and mouse feed the world's input. `skirmish play`
// and `skirmish demo --window` both run their frames through it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Result.h"
#include "platform/render/ImageFile.h"
#include "platform/render/SceneView.h"
#include "platform/window/Window.h"

namespace sk {
class AudioOutput;
class FontFace;
class GuiRenderer;
class SceneRenderer;
class World;
class WindowInput;
}  // namespace sk

namespace sk::app {

// Milliseconds spent on the parts of one frame.
struct FrameTimes {
    double scene = 0, gui = 0, present = 0;
    double collect = 0;  // the part of `scene` spent reading the world (CPU)
};

class WindowClient {
public:
    struct Options {
        WindowOptions window;
        bool sound = true;
    };
    static Result<std::unique_ptr<WindowClient>> open(const Options& options);
    ~WindowClient();

    // Makes the window the world's input and its font the world's text measure.
    void attach(World& world);
    // The world the window shows and takes input for (attached first).
    void show(World& world);
    World* shown() const { return shown_; }
    // Shows a world whose input comes from elsewhere (a bot's): the window only watches it.
    void watch(World& world);
    // Lets go of a world before it is destroyed: it no longer takes the window's input and, if it was the
    // shown one, nothing is shown until another world is.
    void detach(World& world);

    // Pumps the window's events; false once it was closed.
    bool pollEvents();
    // Draws the shown world (camera view, then its GUI) and presents it.
    FrameTimes drawFrame(bool present = true);
    // Queues `seconds` of the shown world's sound.
    void playSound(double seconds);
    PixelImage capture() const;

    Window& window() { return *window_; }
    WindowInput& input() { return *input_; }
    const SceneFrame& lastScene() const { return frame_; }
    const GuiRenderer& gui() const { return *gui_; }

    // The mean colour of a texture the shown world's texture table names (read once per name).
    std::optional<Color> textureColor(const std::string& name);

private:
    WindowClient() = default;
    std::unique_ptr<Window> window_;
    std::shared_ptr<FontFace> font_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<GuiRenderer> gui_;
    std::unique_ptr<AudioOutput> audio_;
    std::shared_ptr<WindowInput> input_;
    SceneView view_;
    SceneFrame frame_;
    World* shown_ = nullptr;
    std::map<std::string, std::optional<Color>> textureColors_;
};

}  // namespace sk::app
