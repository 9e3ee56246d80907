// Weak references to engine objects: they read as null once the target has been destroyed.
#pragma once

#include <memory>
#include <type_traits>

namespace sk {

// Every GameObject and Component owns a life token; references watch it.
class Object {
public:
    Object() : life_(std::make_shared<char>(0)) {}
    Object(const Object&) : life_(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    bool alive() const { return life_ != nullptr; }
    const std::shared_ptr<char>& lifeToken() const { return life_; }

protected:
    // Called when the object is finally removed: every reference to it now reads null.
    void endLife() { life_.reset(); }

private:
    std::shared_ptr<char> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        reset(other.get());
    }

    void reset(T* target = nullptr) {
        if (target && target->alive()) {
            ptr_ = target;
            token_ = target->lifeToken();
        } else {
            ptr_ = nullptr;
            token_.reset();
        }
    }

    T* get() const { return token_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> token_;
};

}  // namespace sk
