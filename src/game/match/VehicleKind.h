// A kind of vehicle listed in a map scene: its name and the scene object that stands for it.
#pragma once

#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"

namespace sk {

struct VehicleKind {
    std::string name;
    Ref<GameObject> actor;
};

}  // namespace sk
