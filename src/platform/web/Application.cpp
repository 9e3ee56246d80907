// Opening addresses with posix_spawn (argument vector, no shell) and the quit request.
#include "platform/web/Application.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/web/WebForm.h"

// Starts the browser program as a child process for each accepted address, without holding up the
// frame. openURL checks the address, spawns the opener and stores its process id; reapOpeners, run
// from endFrame and from the destructor, collects the children that have exited so that they do
// not pile up as zombies. quit() only raises a flag for others to read.
extern char** environ;

namespace sk {

Application& Component::application() const {
    return world().system<Application>();
}

Application::Application(World& world) : world_(world) {}

Application::~Application() {
    reapOpeners();
}

Status Application::openURL(const std::string& url) {
    if (Status ok = checkWebAddress(url); !ok) {
        world_.log().warning(str("application: not opening \"", addressForLog(url), "\": ", ok.error()));
        return ok;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener reads nothing from the game's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv needs writable char pointers, so both strings are copied into locals that outlive the
    // spawn call.
    std::string program = browserProgram_;
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so strerror takes rc, not errno.
    if (rc != 0) {
        Status failed = fail(str("cannot start ", program, " to open the address: ", std::strerror(rc)));
        world_.log().warning(str("application: ", failed.error()));
        return failed;
    }
    openers_.push_back(pid);
    opened_.push_back(url);
    world_.log().info(str("application: opening ", addressForLog(url), " in the system browser"));
    return {};
}

void Application::reapOpeners() {
    for (auto it = openers_.begin(); it != openers_.end();) {
        int status = 0;
        // WNOHANG gives 0 for a child still running, which stays listed; ECHILD means there is
        // nothing left to collect.
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = openers_.erase(it);
        else
            ++it;
    }
}

void Application::quit() {
    if (!quitRequested_) world_.log().info("application: quit requested");
    quitRequested_ = true;
}

}  // namespace sk
