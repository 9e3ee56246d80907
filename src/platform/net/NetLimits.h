// The protocol version and the bounds every message field is checked against, on both sides.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sk::netlimits {

// Raised whenever a message changes shape; a peer speaking another version is refused at the handshake.
inline constexpr uint16_t kProtocolVersion = 3;

inline constexpr size_t kMaxMessageBytes = 128 * 1024;
inline constexpr size_t kMaxNameBytes = 64;     // room, nickname, template, call name, property key
inline constexpr size_t kMaxVersionBytes = 32;  // application version string
inline constexpr size_t kMaxRegionBytes = 16;
inline constexpr size_t kMaxPasswordBytes = 64;
inline constexpr size_t kMaxReasonBytes = 256;
inline constexpr size_t kMaxStringBytes = 1024;  // a string value
inline constexpr size_t kMaxIntArray = 1024;
inline constexpr size_t kMaxByteArray = 4096;
inline constexpr size_t kMaxKeysPerWrite = 32;
inline constexpr size_t kMaxTableKeys = 64;
inline constexpr size_t kMaxLobbyKeys = 16;
inline constexpr size_t kMaxCallArgs = 16;
inline constexpr size_t kMaxCreationData = 16;
inline constexpr size_t kMaxStreamValues = 64;    // values one object writes per tick
inline constexpr size_t kMaxStreamEntries = 512;  // objects in one tick's message
inline constexpr size_t kMaxRoomsListed = 200;
inline constexpr size_t kMaxPlayersListed = 255;
inline constexpr int kMaxPlayersPerRoom = 255;
// Room-wide and per-player property tables, measured in encoded bytes.
inline constexpr size_t kMaxTableBytes = 8 * 1024;
// Lobby-visible properties of one room, in encoded bytes.
inline constexpr size_t kMaxLobbyPropertyBytes = 512;
// View ids: actor n allocates n * kViewsPerActor + 1 ... + kViewsPerActor - 1; ids below
// kViewsPerActor belong to objects placed in scenes.
inline constexpr int32_t kViewsPerActor = 1000;
inline constexpr int32_t kMaxActorNumber = 2'000'000;

}  // namespace sk::netlimits
