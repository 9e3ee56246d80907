// WorldStatic<T>: a "static" field whose value belongs to a world, so that several worlds (four test
// clients, eight demo bots) can live in one process, each with its own `instance`. The value is always
// read in a named world - a component's own (`instance.in(world())`) - never in whichever world happens
// to be current: a component may run while another client's world is current.
#pragma once

#include <utility>

#include "platform/core/World.h"

namespace sk {

template <class T>
class WorldStatic {
public:
    WorldStatic() = default;
    explicit WorldStatic(T initial) : initial_(std::move(initial)) {}
    WorldStatic(const WorldStatic&) = delete;
    WorldStatic& operator=(const WorldStatic&) = delete;

    // The value in the given world (made from the initial value on first use there).
    T& in(World& w) const { return w.staticSlot<T>(this, initial_); }

private:
    T initial_{};
};

}  // namespace sk
