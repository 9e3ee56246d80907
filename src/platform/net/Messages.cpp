// Encoding and decoding of whole messages: a type byte, then the message's declared fields.
#include "platform/net/Messages.h"

#include <array>
#include <utility>

#include "platform/core/Str.h"
#include "platform/net/WireCodec.h"

namespace sk {

namespace {

// Converts a NetMessage to bytes and back, using the variant's index as the leading type byte.
// Encoding and decoding call the same visit member of each message, with a WireEncoder or a
// WireDecoder, so both walk the fields in one order. The order of the variant's alternatives is
// therefore part of the wire format, and this table must list its names in that same order. A name
// left out still compiles, but shifts those after it and leaves a null pointer at the end.
// Failures are returned as errors, most of them starting with the message's name.
constexpr std::array<const char*, std::variant_size_v<NetMessage>> kNames = {"Hello",
                                                                             "JoinLobby",
                                                                             "SetNickname",
                                                                             "CreateRoom",
                                                                             "JoinRoom",
                                                                             "LeaveRoom",
                                                                             "SetProperties",
                                                                             "RpcCall",
                                                                             "Instantiate",
                                                                             "DestroyObject",
                                                                             "RequestOwnership",
                                                                             "TransferOwnership",
                                                                             "StreamUpdate",
                                                                             "Ping",
                                                                             "Welcome",
                                                                             "Refused",
                                                                             "LobbyJoined",
                                                                             "RoomList",
                                                                             "RoomJoined",
                                                                             "PlayerEntered",
                                                                             "JoinComplete",
                                                                             "PlayerLeft",
                                                                             "NicknameChanged",
                                                                             "MasterChanged",
                                                                             "PropertiesChanged",
                                                                             "RpcDelivered",
                                                                             "ObjectCreated",
                                                                             "ObjectDestroyed",
                                                                             "OwnerChanged",
                                                                             "OwnershipRequested",
                                                                             "StreamBundle",
                                                                             "Pong",
                                                                             "Kicked",
                                                                             "RoomElsewhere"};

template <size_t I>
NetMessage decodeAs(WireDecoder& d) {
    std::variant_alternative_t<I, NetMessage> m{};
    m.visit(d);
    return NetMessage{std::in_place_index<I>, std::move(m)};
}

// Turns a run-time index into a compile-time one: the pack expands to one function pointer per
// alternative, so table[3] is decodeAs<3>.
template <size_t... I>
NetMessage decodeIndex(size_t index, WireDecoder& d, std::index_sequence<I...>) {
    using Fn = NetMessage (*)(WireDecoder&);
    static constexpr Fn table[] = {&decodeAs<I>...};
    // There is no range check here; decodeMessage refuses a type beyond the variant's size before
    // it calls this.
    return table[index](d);
}

}  // namespace

const char* messageName(size_t typeIndex) {
    // The bound also covers a variant left without a value, whose index is the largest size_t.
    return typeIndex < kNames.size() ? kNames[typeIndex] : "unknown";
}
const char* messageName(const NetMessage& m) {
    return messageName(m.index());
}

const char* netErrorName(NetError e) {
    // Without a default case, compilers can warn when a new enumerator is not handled. A number
    // outside the enum falls through to "unknown".
    switch (e) {
        case NetError::None:
            return "none";
        case NetError::Malformed:
            return "malformed";
        case NetError::VersionMismatch:
            return "version mismatch";
        case NetError::UnknownRegion:
            return "unknown region";
        case NetError::NotConnected:
            return "not connected";
        case NetError::NotInLobby:
            return "not in lobby";
        case NetError::NotInRoom:
            return "not in room";
        case NetError::AlreadyInRoom:
            return "already in a room";
        case NetError::RoomExists:
            return "room exists";
        case NetError::RoomFull:
            return "room full";
        case NetError::RoomClosed:
            return "room closed";
        case NetError::RoomNotFound:
            return "room not found";
        case NetError::WrongPassword:
            return "wrong password";
        case NetError::NotAllowed:
            return "not allowed";
        case NetError::CompareFailed:
            return "compare failed";
        case NetError::QuotaExceeded:
            return "quota exceeded";
        case NetError::RateLimited:
            return "rate limited";
        case NetError::UnknownObject:
            return "unknown object";
        case NetError::IdInUse:
            return "id in use";
        case NetError::InvalidArgument:
            return "invalid argument";
    }
    return "unknown";
}

Result<std::vector<uint8_t>> encodeMessage(const NetMessage& m) {
    WireEncoder e;
    // The index has to fit in one byte, which allows at most 256 alternatives. By the table above,
    // a Ping starts with 13.
    e.raw8(static_cast<uint8_t>(m.index()));
    // visit is called on a non-const message because decoding has to write the fields. Casting
    // const away is sound only while a visit given an encoder just reads them.
    std::visit([&](const auto& msg) { const_cast<std::remove_cvref_t<decltype(msg)>&>(msg).visit(e); }, m);
    // Errors are collected in the encoder and checked once after all fields, so a failed encode
    // never hands out partial bytes.
    if (e.failed()) return fail(str(messageName(m), ": ", e.error()));
    // The size counts the type byte too. decodeMessage applies the same limit to the whole input,
    // so a message of exactly the maximum size passes on both sides.
    if (e.bytes().size() > netlimits::kMaxMessageBytes)
        return fail(
            str(messageName(m), ": ", e.bytes().size(), " bytes, at most ", netlimits::kMaxMessageBytes));
    return e.take();
}

Result<NetMessage> decodeMessage(const uint8_t* data, size_t size) {
    // At least the type byte must be present before data[0] is read. A message without fields is
    // one byte long and valid.
    if (size == 0) return fail("empty message");
    if (size > netlimits::kMaxMessageBytes)
        return fail(str("message of ", size, " bytes, at most ", netlimits::kMaxMessageBytes));
    const size_t type = data[0];
    // This check keeps the table lookup in decodeIndex within bounds.
    if (type >= std::variant_size_v<NetMessage>) return fail(str("unknown message type ", type));
    WireDecoder d(data + 1, size - 1);
    NetMessage m = decodeIndex(type, d, std::make_index_sequence<std::variant_size_v<NetMessage>>{});
    // Comes before the leftover check because a decoder that stopped early may also leave bytes
    // unread, and its own error says more.
    if (d.failed()) return fail(str(messageName(type), ": ", d.error()));
    // The fields must use up the input exactly: if a 10-byte message has a type byte and fields
    // that take 7, the 2 bytes left over make it an error.
    if (d.remaining() != 0) return fail(str(messageName(type), ": ", d.remaining(), " bytes left over"));
    return m;
}

}  // namespace sk
