// Window: the SDL2 window with its OpenGL 3.3 core context. It pumps SDL's events into a WindowInput,
// follows the world's Display (size, full screen, cursor lock) and presents frames. Without a display
// it refuses to open unless asked for an off-screen window (SDL's off-screen driver), which renders
// the same pixels for screenshots and tests.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "platform/render/ImageFile.h"

namespace sk {

namespace gl {
struct Api;
}
class Display;
class WindowInput;

struct WindowOptions {
    std::string title = "Skirmish";
    int width = 1280;
    int height = 720;
    bool fullScreen = false;
    bool offscreen = false;  // render without a display (screenshots, CI)
    bool vsync = true;
};

class Window {
public:
    // The one-line reason when there is no display or no GL 3.3 context.
    static Result<std::unique_ptr<Window>> open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The context's functions, for the renderers (GL's headers stay in the render and window folders).
    const gl::Api& gl() const { return *gl_; }
    // SDL's video driver ("x11", "wayland", "offscreen", ...).
    const std::string& driver() const { return driver_; }
    bool offscreen() const { return offscreen_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Hands every pending event to `input`; false once the window was asked to close.
    bool pollEvents(WindowInput& input);
    // Follows the world's screen: size and full screen as it asks, cursor lock; reports the window's
    // size and the display's resolutions back to it.
    void follow(Display& display);
    // Waits until the GPU has finished what was drawn (timing, screenshots).
    void finish() const;
    // Shows the frame. Off-screen the swap does not wait for the GPU, so it waits here.
    void present();
    // The back buffer as drawn so far.
    PixelImage readPixels() const;

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<gl::Api> gl_;
    std::string driver_;
    bool offscreen_ = false;
    int width_ = 0, height_ = 0;
    int seenChanges_ = 0;  // the Display's change count last followed
    bool resized_ = true;
};

}  // namespace sk
