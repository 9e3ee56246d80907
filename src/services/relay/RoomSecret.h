// A room's join password as the relay keeps it: a keyed hash, never the text itself, compared in
// constant time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sk {

class RoomSecret {
public:
    RoomSecret() = default;
    // An empty password makes an open room.
    explicit RoomSecret(const std::string& password);
    bool required() const { return required_; }
    // True for an open room, or when `typed` is the password.
    bool accepts(const std::string& typed) const;

private:
    bool required_ = false;
    std::array<uint8_t, 32> hash_{};
};

}  // namespace sk
