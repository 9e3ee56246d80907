// The quit button.
#include "game/startup/ApplicationManager.h"

#include "platform/core/World.h"
#include "platform/web/Application.h"

namespace sk {

// Turns the "Quit" message into a quit request to the application; Awake must register it first.
void ApplicationManager::Awake() {
    onMessage("Quit", &ApplicationManager::Quit);
}

void ApplicationManager::Quit() {
    world().system<Application>().quit();
}

}  // namespace sk
