// Window on SDL2: video driver choice, the GL context, events and presenting.
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/Str.h"
#include "platform/gui/Display.h"
#include "platform/input/Input.h"
#include "platform/render/GlApi.h"
#include "platform/window/WindowInput.h"

namespace sk {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

namespace {
bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void* loadGl(const char* name) {
    return SDL_GL_GetProcAddress(name);
}
}  // namespace

Result<std::unique_ptr<Window>> Window::open(const WindowOptions& o) {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (o.offscreen) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    } else if (!(chosen && *chosen) && !hasDisplay()) {
        return fail(
            "no display to open a window on (DISPLAY is not set); render off-screen with --screenshot "
            "FILE.png --frames N");
    }
    // No sound device is no reason to fail: the audio output reports it and stays silent.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(str("cannot start SDL's video: ", SDL_GetError()));
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    w->driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    w->offscreen_ = w->driver_ == "offscreen" || w->driver_ == "dummy";
    // SDL falls back to its off-screen driver silently: a window nobody can see is no window to play in.
    if (w->offscreen_ && !o.offscreen)
        return fail(str("no display to open a window on (SDL chose its \"", w->driver_,
                        "\" driver); render off-screen with --screenshot FILE.png --frames N"));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (o.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->impl_->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        o.width, o.height, flags);
    if (!w->impl_->window) return fail(str("cannot open a window: ", SDL_GetError()));
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->context) return fail(str("cannot create an OpenGL 3.3 core context: ", SDL_GetError()));
    SDL_GL_SetSwapInterval(o.vsync && !w->offscreen_ ? 1 : 0);
    w->gl_ = std::make_unique<gl::Api>();
    const std::string missing = gl::load(*w->gl_, &loadGl);
    if (!missing.empty()) return fail(str("the OpenGL driver lacks ", missing));
    SDL_GL_GetDrawableSize(w->impl_->window, &w->width_, &w->height_);
    return w;
}

Window::~Window() {
    // The GL context and SDL stay up to process exit: Mesa's and D-Bus's allocations at shutdown are
    // theirs to free, and tearing the context down early only trades them for crashes in some drivers.
    if (impl_ && impl_->window) SDL_HideWindow(impl_->window);
}

bool Window::pollEvents(WindowInput& input) {
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized_ = true;
        input.handle(e);
    }
    SDL_GL_GetDrawableSize(impl_->window, &width_, &height_);
    return open;
}

void Window::follow(Display& display) {
    if (display.resolutions().empty()) {
        std::vector<Resolution> list;
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0)
                list.push_back({m.w, m.h, m.refresh_rate ? m.refresh_rate : 60});
        }
        if (list.empty()) list.push_back({width_, height_, 60});
        display.setResolutions(std::move(list));
    }
    if (display.changes() != seenChanges_) {
        // The world asked for a size or a full-screen change.
        SDL_SetWindowFullscreen(impl_->window, display.fullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!display.fullScreen()) SDL_SetWindowSize(impl_->window, display.width(), display.height());
        SDL_GL_GetDrawableSize(impl_->window, &width_, &height_);
        seenChanges_ = display.changes();
        // The window manager may take a moment: what it makes of the request arrives as a resize.
        resized_ = false;
    }
    // The window's own size (a person resized it, or it opened full screen) is the screen's size.
    if (resized_ && (display.width() != width_ || display.height() != height_)) {
        display.setResolution(width_, height_, display.fullScreen());
        display.beginFrame();
        seenChanges_ = display.changes();
    }
    resized_ = false;
    const bool locked = display.cursorLock() == CursorLockMode::Locked;
    if (!offscreen_) {
        if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != locked)
            SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
        SDL_ShowCursor(display.cursorVisible() && !locked ? SDL_ENABLE : SDL_DISABLE);
    }
}

void Window::finish() const {
    gl_->Finish();
}

void Window::present() {
    if (offscreen_) gl_->Finish();
    SDL_GL_SwapWindow(impl_->window);
}

PixelImage Window::readPixels() const {
    PixelImage img;
    img.width = width_;
    img.height = height_;
    img.rgba.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    gl_->Finish();
    gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_->ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    // GL's rows run bottom to top.
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = img.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = img.rgba.data() + static_cast<size_t>(height_ - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        img.rgba[i] = 255;
    return img;
}

}  // namespace sk
