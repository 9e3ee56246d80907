// Compact, change-only streams of an object's state. A state declares its fields once, in a
// `fields(v)` member:
//
//     template <class V> void fields(V& v) {
//         v.position("position", position);   // three slots: x, y, z
//         v.rotation("rotation", rotation);   // one slot
//         v.text("team", team);               // one slot
//         v.flag("spawnProtected", spawnProtected);
//     }
//
// and `StreamWriter<S>` / `StreamReader<S>` write and read it from that one list. Each tick is one
// byte array: a varint whose bit 0 marks a full state and whose bit 1 + i marks slot i as present,
// then the present slots in order.
//
// What is sent: a slot whose (quantised) value differs from the last one sent, and again on the next
// `kRepeatTicks` ticks after each change, so one or two lost ticks never leave a stale value; every
// `kFullStateTicks` ticks (and on the first) the whole state, which mends whatever a longer run of
// losses left behind and gives a late joiner everything. A tick with nothing to send is not sent.
//
// Quantisation: positions to 1/4 mm per axis (zigzag varint of the step count; at most 0.22 mm off),
// rotations either as a yaw about the up axis in 1/65536 turns (when the rotation is one, at most
// 0.003 degrees off) or as the three smallest quaternion components in 16 bits each with the index
// of the largest (at most 0.01 degrees off); texts as a varint length and their bytes; flags as one
// byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Str.h"
#include "platform/net/NetValue.h"

namespace sk::streamcodec {

inline constexpr double kPositionStep = 0.00025;  // metres
inline constexpr int kRepeatTicks = 2;
inline constexpr int kFullStateTicks = 20;
// A position farther than this from the origin (metres) is not sent.
inline constexpr double kMaxCoordinate = 1.0e6;
inline constexpr size_t kMaxTextBytes = 1024;

// ---- slot encodings ----
void putVarint(std::vector<uint8_t>& out, uint64_t v);
// False on a cut or overlong varint.
bool getVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v);

// False when the coordinate is not finite or out of range (nothing written).
bool putCoordinate(std::vector<uint8_t>& out, float v);
bool getCoordinate(const uint8_t*& p, const uint8_t* end, float& v, std::string& error);
// False when the rotation is not finite or has no length (nothing written).
bool putRotation(std::vector<uint8_t>& out, const Quaternion& q);
bool getRotation(const uint8_t*& p, const uint8_t* end, Quaternion& q, std::string& error);
void putText(std::vector<uint8_t>& out, const std::string& s);
bool getText(const uint8_t*& p, const uint8_t* end, std::string& s, std::string& error);
void putFlag(std::vector<uint8_t>& out, bool b);
bool getFlag(const uint8_t*& p, const uint8_t* end, bool& b, std::string& error);

// The number of slots a state declares.
struct SlotCounter {
    int slots = 0;
    void position(const char*, const Vector3&) { slots += 3; }
    void rotation(const char*, const Quaternion&) { ++slots; }
    void text(const char*, const std::string&) { ++slots; }
    void flag(const char*, const bool&) { ++slots; }
};

template <class S>
int slotCount() {
    SlotCounter c;
    S s{};
    s.fields(c);
    return c.slots;
}

}  // namespace sk::streamcodec

namespace sk {

// The owner's side: one per object; `write` is called once per tick.
template <class S>
class StreamWriter {
public:
    StreamWriter() : slots_(streamcodec::slotCount<S>()), last_(slots_), repeat_(slots_, 0), known_(slots_) {}

    // The tick's bytes; empty when there is nothing to send.
    ByteArray write(const S& state) {
        Encode e{*this};
        const_cast<S&>(state).fields(e);
        const bool full = sinceFull_ == 0 || sinceFull_ >= streamcodec::kFullStateTicks;
        uint64_t mask = 0;
        for (int i = 0; i < slots_; ++i) {
            if (!e.ok[i]) continue;  // not finite: the slot keeps its last value
            const bool changed = !known_[i] || e.encoded[i] != last_[i];
            if (changed) {
                last_[i] = e.encoded[i];
                known_[i] = true;
                repeat_[i] = streamcodec::kRepeatTicks;
            } else if (repeat_[i] > 0) {
                --repeat_[i];
            } else if (!full) {
                continue;
            }
            mask |= uint64_t(1) << (i + 1);
        }
        ByteArray out;
        bool allKnown = true;
        for (int i = 0; i < slots_; ++i)
            allKnown = allKnown && known_[i];
        if (full && allKnown) {
            mask = (uint64_t(1) << (slots_ + 1)) - 1;
            sinceFull_ = 1;
        } else {
            mask &= ~uint64_t(1);
            if (sinceFull_ > 0) ++sinceFull_;
        }
        if (mask == 0) return out;
        streamcodec::putVarint(out, mask);
        for (int i = 0; i < slots_; ++i)
            if (mask & (uint64_t(1) << (i + 1))) out.insert(out.end(), last_[i].begin(), last_[i].end());
        return out;
    }

    // The next tick carries the whole state (an owner change, a respawn).
    void sendFullStateNext() { sinceFull_ = 0; }

private:
    struct Encode {
        StreamWriter& w;
        std::vector<std::vector<uint8_t>> encoded;
        std::vector<bool> ok;
        int slot = 0;
        explicit Encode(StreamWriter& writer) : w(writer), encoded(writer.slots_), ok(writer.slots_) {}
        void position(const char*, const Vector3& v) {
            for (float c : {v.x, v.y, v.z}) {
                ok[slot] = streamcodec::putCoordinate(encoded[slot], c);
                ++slot;
            }
        }
        void rotation(const char*, const Quaternion& q) {
            ok[slot] = streamcodec::putRotation(encoded[slot], q);
            ++slot;
        }
        void text(const char*, const std::string& s) {
            streamcodec::putText(encoded[slot], s);
            ok[slot++] = s.size() <= streamcodec::kMaxTextBytes;
        }
        void flag(const char*, const bool& b) {
            streamcodec::putFlag(encoded[slot], b);
            ok[slot++] = true;
        }
    };
    int slots_;
    std::vector<std::vector<uint8_t>> last_;
    std::vector<int> repeat_;
    std::vector<bool> known_;
    int sinceFull_ = 0;
};

// A remote copy's side: keeps the state received so far.
template <class S>
class StreamReader {
public:
    StreamReader() : slots_(streamcodec::slotCount<S>()), known_(slots_) {}

    // Applies one tick to `state()`. False (with the reason; nothing changed) when the bytes are not a
    // well-formed tick of this state.
    bool read(const ByteArray& bytes, std::string& error) {
        const uint8_t* p = bytes.data();
        const uint8_t* end = p + bytes.size();
        uint64_t mask = 0;
        if (!streamcodec::getVarint(p, end, mask)) {
            error = "the tick's field list is cut or malformed";
            return false;
        }
        const uint64_t all = (uint64_t(1) << (slots_ + 1)) - 1;
        if (mask & ~all) {
            error = "the tick names fields this object does not have";
            return false;
        }
        if ((mask & 1) && mask != all) {
            error = "a full state that lacks fields";
            return false;
        }
        if ((mask >> 1) == 0) {
            error = "a tick without fields";
            return false;
        }
        S next = state_;
        Decode d{p, end, mask, error};
        next.fields(d);
        if (d.failed) return false;
        if (p != end) {
            error = str(end - p, " bytes left over after the last field");
            return false;
        }
        state_ = std::move(next);
        for (int i = 0; i < slots_; ++i)
            if (mask & (uint64_t(1) << (i + 1))) known_[i] = true;
        return true;
    }

    const S& state() const { return state_; }
    // True once every field has arrived at least once.
    bool complete() const {
        for (bool k : known_)
            if (!k) return false;
        return true;
    }

private:
    struct Decode {
        const uint8_t*& p;
        const uint8_t* end;
        uint64_t mask;
        std::string& error;
        int slot = 0;
        bool failed = false;
        bool present() { return !failed && (mask & (uint64_t(1) << (++slot))); }
        void fail(const char* name) {
            failed = true;
            error = str("field '", name, "': ", error);
        }
        void position(const char* name, Vector3& v) {
            for (float* c : {&v.x, &v.y, &v.z})
                if (present() && !streamcodec::getCoordinate(p, end, *c, error)) fail(name);
        }
        void rotation(const char* name, Quaternion& q) {
            if (present() && !streamcodec::getRotation(p, end, q, error)) fail(name);
        }
        void text(const char* name, std::string& s) {
            if (present() && !streamcodec::getText(p, end, s, error)) fail(name);
        }
        void flag(const char* name, bool& b) {
            if (present() && !streamcodec::getFlag(p, end, b, error)) fail(name);
        }
    };
    int slots_;
    S state_{};
    std::vector<bool> known_;
};

}  // namespace sk
