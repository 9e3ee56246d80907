// The wire codec: every message type survives a round trip, and malformed bytes are refused with a reason.
#include <gtest/gtest.h>

#include "platform/net/Messages.h"
#include "platform/net/WireCodec.h"

namespace sk {
namespace {

// Each entry holds a different value type, including a null (monostate) and a double beside the
// float. Blob holds 0 and 255, so a zero byte and a byte with its top bit set both cross the
// codec.
PropertyTable sampleTable() {
    return {{"MapName", std::string("Dust")},
            {"RoundDuration", int32_t(30)},
            {"RefTime", 12.5f},
            {"Ids", IntArray{1, 2, 3}},
            {"Blob", ByteArray{0, 255, 7}},
            {"Who", PlayerRef{4}},
            {"Pos", Vector3{1, 2, 3}},
            {"Rot", Quaternion{0.5f, 0.5f, 0.5f, 0.5f}},
            {"On", true},
            {"Nothing", std::monostate{}},
            {"Clock", 1234.5678}};
}

// The negative integer exercises the zigzag form. Six values stay below the limit of 16 arguments
// that the decoder cases below rely on.
std::vector<NetValue> sampleArgs() {
    return {int32_t(-7), 2.5f, std::string("GetVehicleDamage"), PlayerRef{2}, Vector3{-1, 0, 1}, true};
}

// One filled-in example of every alternative, in type order (checked below).

std::vector<NetMessage> everyMessage() {
    // Named because it is used twice: as a message of its own and nested inside ObjectCreated.
    Instantiate inst{1002,        "Soldier", {1, 2, 3}, {0, 0, 1, 0}, 0, false, OwnershipOption::Takeover,
                     sampleArgs()};
    // A new alternative in NetMessage needs a row here at the same position as in the variant, or
    // the round-trip test stops.
    return {
        Hello{1, "1.0", "eu", "Scout"},
        JoinLobby{},
        SetNickname{"Scout   "},
        CreateRoom{"Room 512: TDM", 8, true, false, sampleTable(), {"MapName", "GameMode"}, "secret"},
        JoinRoom{"Room 512: TDM", "secret"},
        LeaveRoom{},
        SetProperties{3, {{"Kills", int32_t(4)}}, {{"Kills", int32_t(3)}}},
        RpcCall{2001, "SetOnVehicle", RpcTarget::AllBuffered, 0, sampleArgs(), true},
        inst,
        DestroyObject{2001},
        RequestOwnership{7, 4},
        TransferOwnership{7, 3},
        StreamUpdate{{{2001, 2, sampleArgs()}, {3001, 0, {}}}},
        Ping{100.25},
        Welcome{5, 9000.5},
        Refused{NetOperation::JoinRoom, NetError::WrongPassword, "wrong password", 0},
        LobbyJoined{},
        RoomList{{{"A", 2, 8, true, true, {{"MapName", std::string("Dust")}}}, {"B", 1, 2, false, false, {}}},
                 2,
                 3,
                 10},
        RoomJoined{"A", 3, 8, true, true, sampleTable(), {"MapName"}, 1, 2, 1000},
        PlayerEntered{{3, "Scout", false, sampleTable()}, true},
        JoinComplete{},
        PlayerLeft{3},
        NicknameChanged{3, "Ace"},
        MasterChanged{2, 5},
        PropertiesChanged{0, 2, sampleTable()},
        RpcDelivered{2001, "SetOnVehicle", 2, 1500.0, sampleArgs(), true, true},
        ObjectCreated{inst, 1, 1, 0, 77.0},
        ObjectDestroyed{2001},
        OwnerChanged{7, 3, 4},
        OwnershipRequested{7, 3},
        StreamBundle{88.0, {{2001, 1, sampleArgs()}}},
        Pong{100.25, 9100.0},
        Kicked{NetError::RateLimited, "too many messages"},
        RoomElsewhere{"Room 512: TDM", "relay2.example:7777"},
    };
}

// Bytes are compared instead of structs, so the messages need no equality operator. A field that
// encoder and decoder both dropped would still pass here; the two tests that follow read chosen
// fields by value.
TEST(MessageCodec, EveryMessageTypeRoundTripsToIdenticalBytes) {
    auto all = everyMessage();
    ASSERT_EQ(all.size(), std::variant_size_v<NetMessage>) << "a message type has no sample";
    for (size_t i = 0; i < all.size(); ++i) {
        // The size check alone would let one type appear twice while another is absent; matching
        // index to position rules that out.
        ASSERT_EQ(all[i].index(), i) << "samples out of order at " << i;
        auto bytes = encodeMessage(all[i]);
        ASSERT_TRUE(bytes.ok()) << messageName(i) << ": " << bytes.error();
        auto back = decodeMessage(*bytes);
        ASSERT_TRUE(back.ok()) << messageName(i) << ": " << back.error();
        EXPECT_EQ(back->index(), i);
        // Encoding the decoded message must reproduce the first bytes exactly, which also requires
        // one fixed order for table entries.
        auto again = encodeMessage(*back);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *bytes) << messageName(i) << " changed on the way";
    }
}

TEST(MessageCodec, DecodedFieldsKeepTheirValues) {
    auto bytes = encodeMessage(CreateRoom{"Base: DM", 12, false, true, sampleTable(), {"MapName"}, "pw"});
    ASSERT_TRUE(bytes.ok());
    auto m = decodeMessage(*bytes);
    ASSERT_TRUE(m.ok());
    auto& c = std::get<CreateRoom>(*m);
    EXPECT_EQ(c.name, "Base: DM");
    EXPECT_EQ(c.maxPlayers, 12);
    EXPECT_FALSE(c.open);
    EXPECT_EQ(c.password, "pw");
    // Equal sizes, together with a match for each sample key below, prove that the decoded table
    // has no extra entries.
    ASSERT_EQ(c.properties.size(), sampleTable().size());
    // The range-for keeps the temporary table alive for the whole loop, so k and v stay valid.
    for (auto& [k, v] : sampleTable())
        EXPECT_TRUE(sameValue(c.properties.at(k), v)) << k;
}

TEST(MessageCodec, BufferingAndOwnershipFieldsKeepTheirValues) {
    auto call =
        decodeMessage(*encodeMessage(RpcCall{2001, "SetOnVehicle", RpcTarget::AllBuffered, 0, {}, true}));
    ASSERT_TRUE(call.ok());
    EXPECT_TRUE(std::get<RpcCall>(*call).latestOnly);
    // The two trailing flags get different values, so a codec that swapped them would fail. The
    // sample in everyMessage sets both to true and could not show it.
    auto delivered = decodeMessage(*encodeMessage(RpcDelivered{2001, "SetOnVehicle", 2, 0, {}, true, false}));
    ASSERT_TRUE(delivered.ok());
    EXPECT_TRUE(std::get<RpcDelivered>(*delivered).buffered);
    EXPECT_FALSE(std::get<RpcDelivered>(*delivered).latestOnly);
    auto request = decodeMessage(*encodeMessage(RequestOwnership{7, 12}));
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(std::get<RequestOwnership>(*request).seenEpoch, 12);
    // The refusal comes from the encoder, before any bytes exist to be decoded.
    EXPECT_FALSE(encodeMessage(RequestOwnership{7, -1}).ok()) << "an epoch is never negative";
    auto joined = decodeMessage(*encodeMessage(RoomJoined{"A", 3, 8, true, true, {}, {}, 1, 1, 250}));
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(std::get<RoomJoined>(*joined).bufferedCallQuota, 250);
}

// Builds raw bytes by hand so that a test can say exactly what is wrong with them. Counts and
// lengths are varints, integer fields zigzag varints, floats four bytes.
struct Raw {
    std::vector<uint8_t> b;
    // Each writer returns the same object, so calls chain, and the final .b copies the bytes out
    // before the temporary dies.
    Raw& u8(uint8_t v) { return b.push_back(v), *this; }
    // Writes seven bits per byte, lowest first, with the top bit set on each byte but the last.
    // 300 becomes AC 02: the low seven bits 2C plus the flag, then 2. Zero still writes one byte.
    Raw& var(uint64_t v) {
        for (; v >= 0x80; v >>= 7)
            u8(uint8_t(v | 0x80));
        return u8(uint8_t(v));
    }
    // The argument is 16 bits wide but the output is a varint: 40 takes one byte and 5000 takes
    // two.
    Raw& u16(uint16_t v) { return var(v); }
    // Adds bytes without a length prefix, for numbers that are themselves malformed.
    Raw& fill(size_t n, uint8_t v) {
        b.insert(b.end(), n, v);
        return *this;
    }
    // Zigzag maps 0, -1, 1 to 0, 1, 2, so small negatives stay short. The left shift is done on an
    // unsigned value to avoid signed overflow, and the right shift by 63 gives all ones for a
    // negative number and zero otherwise.
    Raw& i32(int32_t v) { return var((uint64_t(int64_t(v)) << 1) ^ uint64_t(int64_t(v) >> 63)); }
    Raw& f32(float f) {
        uint32_t x;
        // Copying the bits is the well-defined way to view a float as an integer; the shifts below
        // then write the lowest byte first on any host.
        std::memcpy(&x, &f, 4);
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(x >> (8 * i)));
        return *this;
    }
    // The length counts bytes and is cut to 16 bits, so texts passed here must stay below 65536
    // bytes.
    Raw& text(const std::string& s) {
        u16(uint16_t(s.size()));
        for (char c : s)
            u8(uint8_t(c));
        return *this;
    }
};

// The first byte of a message is its index in the variant, so the cases take it from there and
// survive a reordering of the types.
uint8_t typeOf(const NetMessage& m) {
    return uint8_t(m.index());
}

TEST(MessageCodec, MalformedMessagesAreRefusedWithTheirReason) {
    const uint8_t hello = typeOf(Hello{});
    const uint8_t join = typeOf(JoinRoom{});
    const uint8_t create = typeOf(CreateRoom{});
    const uint8_t props = typeOf(SetProperties{});
    const uint8_t rpc = typeOf(RpcCall{});
    const uint8_t inst = typeOf(Instantiate{});
    // One byte over the limit; the expected text "65 bytes, at most 64" ties this test to the
    // limit's present value.
    const std::string longName(nl::kMaxNameBytes + 1, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Searched for as a substring, so a case may leave out the field name or the end of the
        // message.
        const char* reason;
    };
    // Most cases end right at the fault, so the decoder must check a value before it asks for the
    // next field, and a declared length against its limit before it looks for the bytes. For the
    // overlong number, 98 80 00 carries 24, which is zigzag for 12 and within 1..255, so only its
    // spare bytes can be refused. Eleven FF bytes exceed the ten that 64 bits can need, and six
    // exceed the five for 32 bits.
    const Case cases[] = {
        {"empty", {}, "empty message"},
        {"unknown type", Raw().u8(200).b, "unknown message type 200"},
        {"truncated hello", Raw().u8(hello).i32(1).text("1.0").b, "field 'region': message ends early"},
        {"length beyond the end", Raw().u8(join).u16(40).text("ab").b, "message ends early"},
        {"name too long", Raw().u8(join).text(longName).text("").b,
         "field 'name': text of 65 bytes, at most 64"},
        {"trailing bytes", Raw().u8(join).text("a").text("").u8(0).b, "1 bytes left over"},
        {"max players 0", Raw().u8(create).text("r").i32(0).b, "field 'maxPlayers': 0 is outside 1..255"},
        {"max players 256", Raw().u8(create).text("r").i32(256).b,
         "field 'maxPlayers': 256 is outside 1..255"},
        {"bool not 0/1", Raw().u8(create).text("r").i32(4).u8(2).b,
         "field 'open': bool byte 2 is neither 0 nor 1"},
        {"too many keys in one write", Raw().u8(props).i32(0).u16(nl::kMaxKeysPerWrite + 1).b,
         "field 'properties': 33 items, at most 32"},
        {"duplicate key", Raw().u8(props).i32(0).u16(2).text("k").u8(0).text("k").u8(0).b,
         "property key \"k\" appears twice"},
        {"empty key", Raw().u8(props).i32(0).u16(1).text("").u8(0).b, "empty property key"},
        {"unknown value kind", Raw().u8(props).i32(0).u16(1).text("k").u8(99).b, "unknown value kind 99"},
        {"string value too long", Raw().u8(props).i32(0).u16(1).text("k").u8(5).u16(2000).b,
         "text of 2000 bytes, at most 1024"},
        {"int array too long", Raw().u8(props).i32(0).u16(1).text("k").u8(8).u16(5000).b,
         "5000 items, at most 1024"},
        {"negative actor", Raw().u8(props).i32(-1).b, "field 'actorNumber': -1 is outside"},
        {"too many arguments", Raw().u8(rpc).i32(5).text("m").i32(0).i32(0).u16(17).b,
         "field 'args': 17 items, at most 16"},
        {"unknown call target", Raw().u8(rpc).i32(5).text("m").i32(9).b, "field 'target': 9 is outside 0..5"},
        {"view id 0", Raw().u8(rpc).i32(0).b, "field 'viewId': 0 is outside"},
        {"NaN position", Raw().u8(inst).i32(1001).text("Soldier").f32(NAN).b, "not a finite number"},
        {"a number written longer than it needs", Raw().u8(create).text("r").u8(0x98).u8(0x80).u8(0).b,
         "field 'maxPlayers': a number written longer than it needs"},
        {"a number past 64 bits", Raw().u8(create).text("r").fill(11, 0xff).b,
         "field 'maxPlayers': a number longer than its bounds allow"},
        {"a count past 32 bits", Raw().u8(props).i32(0).fill(6, 0xff).b,
         "field 'properties': a number longer than its bounds allow"},
        {"a cut number", Raw().u8(create).text("r").u8(0x98).b, "field 'maxPlayers': message ends early"},
        {"oversized", std::vector<uint8_t>(nl::kMaxMessageBytes + 1, join), "at most 131072"},
    };
    for (const auto& c : cases) {
        auto r = decodeMessage(c.bytes);
        // Stops at the first case that decodes, because error() below has a meaning only for a
        // failed result.
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": got \"" << r.error() << '"';
    }
}

// Limits are enforced on sending too, so a sender learns of a bad message locally instead of from
// the far end.
TEST(MessageCodec, EncoderRefusesWhatTheDecoderWouldRefuse) {
    struct Case {
        const char* what;
        NetMessage message;
        const char* reason;
    };
    // Each message breaks a single limit and is otherwise plausible. The 17 arguments are default
    // values, so it is their number that counts, one above the limit of 16.
    const Case cases[] = {
        {"long nickname", Hello{1, "1.0", "eu", std::string(100, 'n')}, "field 'nickname'"},
        {"max players", CreateRoom{"r", 300, true, true, {}, {}, ""}, "300 is outside 1..255"},
        {"too many args", RpcCall{5, "m", RpcTarget::All, 0, std::vector<NetValue>(17)}, "17 items"},
        {"infinite time", Ping{INFINITY}, "not a finite number"},
        {"huge byte array", SetProperties{0, {{"b", ByteArray(5000)}}, {}}, "5000 items, at most 4096"},
    };
    for (const auto& c : cases) {
        auto r = encodeMessage(c.message);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    }
}

// No proper prefix of a sample may decode. This holds only while each field is required on the
// wire; an optional field at the end of a message would break it.
TEST(MessageCodec, EveryTruncationOfAValidMessageIsRefused) {
    for (const auto& m : everyMessage()) {
        auto bytes = encodeMessage(m);
        ASSERT_TRUE(bytes.ok());
        // Starts at zero bytes and stops one short of the full length, which is the valid message
        // itself.
        for (size_t n = 0; n < bytes->size(); ++n) {
            auto r = decodeMessage(bytes->data(), n);
            EXPECT_FALSE(r.ok()) << messageName(m) << " cut at " << n << " of " << bytes->size();
        }
    }
}

TEST(MessageCodec, PropertySizesCountKeysAndValues) {
    // The table overload charges a flat two bytes for the count and for the key length, while the
    // single-value overload below charges the one length byte that "hello" needs.
    PropertyTable t{{"abc", int32_t(1)}};
    // 2 (count) + 2 + 3 (key) + 1 (kind) + 4 (int): counts and lengths at their widest
    EXPECT_EQ(encodedSize(t), 12u);
    // 1 (kind) + 1 (length) + 5
    EXPECT_EQ(encodedSize(NetValue{std::string("hello")}), 1u + 1u + 5u);
}

TEST(MessageCodec, IntegersAndCountsTakeOnlyTheBytesTheyNeedAndRoundTripAtTheirBounds) {
    struct Case {
        int32_t viewId;
        size_t bytes;  // of the view id alone
    };
    // Zigzag doubles a positive id, so the steps fall at half the varint limits: 63 becomes 126
    // and fits seven bits, 64 becomes 128 and needs a second byte. 8191 becomes 16382, still two
    // bytes, and 8192 becomes 16384, which takes three. INT32_MAX fills 32 bits and needs five.
    const Case cases[] = {{1, 1}, {63, 1}, {64, 2}, {8191, 2}, {8192, 3}, {1'048'575, 3}, {INT32_MAX, 5}};
    // View id 1 takes one byte, so subtracting it leaves the fixed part of the message, and the
    // cases need not know how large that is.
    const size_t base = encodeMessage(DestroyObject{1})->size() - 1;
    for (const auto& c : cases) {
        auto bytes = encodeMessage(DestroyObject{c.viewId});
        ASSERT_TRUE(bytes.ok()) << c.viewId;
        EXPECT_EQ(bytes->size(), base + c.bytes) << c.viewId;
        auto back = decodeMessage(*bytes);
        ASSERT_TRUE(back.ok()) << c.viewId << ": " << back.error();
        EXPECT_EQ(std::get<DestroyObject>(*back).viewId, c.viewId);
    }
    // Counts: 127 entries take one byte, 128 two.
    for (size_t n : {size_t(127), size_t(128), size_t(300)}) {
        // Ids run from 1 to n because a view id of 0 is refused, so the last entry must come back
        // with id n.
        StreamUpdate u;
        for (size_t i = 0; i < n; ++i)
            u.entries.push_back(StreamEntry{int32_t(i + 1), 0, {}});
        auto bytes = encodeMessage(u);
        ASSERT_TRUE(bytes.ok());
        auto back = decodeMessage(*bytes);
        ASSERT_TRUE(back.ok()) << back.error();
        // Must be fatal: back() on an empty list below would be undefined.
        ASSERT_EQ(std::get<StreamUpdate>(*back).entries.size(), n);
        EXPECT_EQ(std::get<StreamUpdate>(*back).entries.back().viewId, int32_t(n));
    }
}

}  // namespace
}  // namespace sk
