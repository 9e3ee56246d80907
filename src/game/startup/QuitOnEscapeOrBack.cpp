// Escape quits.
#include "game/startup/QuitOnEscapeOrBack.h"

#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/web/Application.h"

namespace sk {

// Polls the key on each update, so it has an effect only while this component is being updated.
void QuitOnEscapeOrBack::Update() {
    if (world().system<Input>().keyDown("escape")) world().system<Application>().quit();
}

}  // namespace sk
