// The application as the game reaches it: opening an address in the system browser (no shell involved:
// the opener program is started directly with the address as its one argument) and asking to quit.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/core/Result.h"
#include "platform/core/WorldSystem.h"

namespace sk {

class World;

class Application : public WorldSystem {
public:
    explicit Application(World& world);
    ~Application() override;

    // Opens an http or https address in the system browser; any other address is refused with the reason
    // (and logged). Returns once the opener has been started; it is reaped in a later frame.
    Status openURL(const std::string& url);
    // Asks the application to quit; the front-end reads quitRequested() after each frame.
    void quit();
    bool quitRequested() const { return quitRequested_; }

    // The opener program, found on PATH when it holds no "/"; "xdg-open" unless changed (tests use a stub).
    void setBrowserProgram(std::string program) { browserProgram_ = std::move(program); }
    const std::vector<std::string>& openedAddresses() const { return opened_; }

    void endFrame() override { reapOpeners(); }

private:
    void reapOpeners();

    World& world_;
    std::string browserProgram_ = "xdg-open";
    std::vector<pid_t> openers_;
    std::vector<std::string> opened_;
    bool quitRequested_ = false;
};

}  // namespace sk
