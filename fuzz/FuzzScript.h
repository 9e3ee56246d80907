// The fuzz input: a script of records, each a control byte, a 16-bit length and that many bytes.
// Control: low two bits pick the peer (1..4); the next two bits the action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sk::fuzz {

enum Action : uint8_t {
    Data = 0,       // the bytes arrive from the peer
    Reconnect = 1,  // the peer drops and comes back as a new connection
    Advance = 2,    // the clock moves on by `length` milliseconds and the relay ticks
    DataAgain = 3,  // as Data
};

inline void record(std::vector<uint8_t>& out, int peer, Action action, const std::vector<uint8_t>& bytes,
                   uint16_t length) {
    out.push_back(static_cast<uint8_t>(((peer - 1) & 3) | (action << 2)));
    out.push_back(static_cast<uint8_t>(length & 0xff));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void data(std::vector<uint8_t>& out, int peer, const std::vector<uint8_t>& bytes) {
    record(out, peer, Data, bytes, static_cast<uint16_t>(bytes.size()));
}

inline void advance(std::vector<uint8_t>& out, uint16_t ms) {
    record(out, 1, Advance, {}, ms);
}

}  // namespace sk::fuzz
