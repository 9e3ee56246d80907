// WorldStatic<T>: a "static" field whose value belongs to the current world, so that several worlds
// (four test clients, eight demo bots) can live in one process, each with its own `instance`.
#pragma once

#include <type_traits>

#include "platform/core/Check.h"
#include "platform/core/World.h"

namespace sk {

template <class T>
class WorldStatic {
public:
    WorldStatic() = default;
    explicit WorldStatic(T initial) : initial_(std::move(initial)) {}
    WorldStatic(const WorldStatic&) = delete;

    T& get() const {
        World* w = World::current();
        SK_CHECK(w, "a WorldStatic was read outside of any world");
        return w->staticSlot<T>(this, initial_);
    }
    // The value in a given world, whichever world is current.
    T& in(World& w) const { return w.staticSlot<T>(this, initial_); }
    operator T&() const { return get(); }
    WorldStatic& operator=(const T& v) {
        get() = v;
        return *this;
    }
    decltype(auto) operator->() const {
        if constexpr (std::is_pointer_v<T>)
            return get();
        else
            return (get());
    }

private:
    T initial_{};
};

}  // namespace sk
