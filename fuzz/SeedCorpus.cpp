// Writes the fuzzer's seed corpus: scripts of valid messages, encoded by the codec, that walk the
// relay through handshakes, lobbies, rooms, properties, objects, calls, ownership and streams.
#include <cstdio>
#include <fstream>
#include <string>

#include "FuzzScript.h"
#include "platform/net/Messages.h"

using namespace sk;

namespace {

// Builds each seed as a byte script in memory and writes it to a file named after the seed, in the
// directory given as the first argument or in "corpus". The scripts use the record format that the
// fuzz target reads, so each say() becomes one decodable message from one peer and each advance
// moves the relay's clock. Most scripts begin with room(), which brings the players into a shared
// room, and then add the traffic that gives the seed its name. A message that fails to encode ends
// the program at once with exit code 1, before any file is written.
std::vector<uint8_t> enc(const NetMessage& m) {
    auto b = encodeMessage(m);
    if (!b.ok()) {
        std::fprintf(stderr, "seed: %s\n", b.error().c_str());
        std::exit(1);
    }
    return *b;
}

void say(std::vector<uint8_t>& s, int peer, const NetMessage& m) {
    fuzz::data(s, peer, enc(m));
}

// Gives a script its common start: each peer greets and enters the lobby, peer 1 creates "Arena",
// and the others join it. The creation has to come before the joins, which name that room. room(3)
// makes 6 + 1 + 2 = 9 messages, and room(1) has no join.
std::vector<uint8_t> room(int players) {
    std::vector<uint8_t> s;
    for (int p = 1; p <= players; ++p) {
        say(s, p, Hello{netlimits::kProtocolVersion, "1.0", "eu", "P" + std::to_string(p)});
        say(s, p, JoinLobby{});
    }
    say(s, 1,
        CreateRoom{"Arena",
                   4,
                   true,
                   true,
                   {{"MapName", std::string("Dust")}, {"Round", int32_t(1)}},
                   {"MapName"},
                   ""});
    for (int p = 2; p <= players; ++p)
        say(s, p, JoinRoom{"Arena", ""});
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "corpus";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;

    seeds.emplace_back("handshake", room(1));
    {
        auto s = room(3);
        // The last map repeats the Round value 1 that room() set, while the message writes 2.
        say(s, 1, SetProperties{0, {{"Round", int32_t(2)}}, {{"Round", int32_t(1)}}});
        say(s, 2, SetProperties{2, {{"Team", std::string("Red")}, {"Kills", int32_t(0)}}, {}});
        // Peer 3 sends 1 as the first value, where peer 2 above sent its own number, so both cases
        // are in the corpus.
        say(s, 3, SetProperties{1, {{"Kills", int32_t(9)}}, {}});
        say(s, 2, SetNickname{"Renamed"});
        seeds.emplace_back("properties", s);
    }
    {
        auto s = room(3);
        // The object is created first because the calls, stream entries and ownership messages
        // below refer to its id, 2001.
        say(s, 2,
            Instantiate{2001,
                        "Tank",
                        {1, 2, 3},
                        {1, 0, 0, 0},
                        0,
                        false,
                        OwnershipOption::Takeover,
                        {NetValue(int32_t(4)), NetValue(std::string("blue"))}});
        say(s, 1, Instantiate{1, "Flag", {}, {1, 0, 0, 0}, 0, true, OwnershipOption::Request, {}});
        say(s, 2, RpcCall{2001, "Fire", RpcTarget::AllBuffered, 0, {NetValue(1.5)}});
        say(s, 3, RpcCall{2001, "Hit", RpcTarget::Player, 2, {NetValue(int32_t(20))}});
        say(s, 1, RpcCall{1, "Score", RpcTarget::MasterClient, 0, {}});
        say(s, 2,
            StreamUpdate{
                {StreamEntry{2001, 0, {NetValue(Vector3{1, 2, 3}), NetValue(Quaternion{1, 0, 0, 0})}}}});
        // In the fuzz target this adds 60 to the clock and runs the relay's update between the
        // stream and the ownership requests.
        fuzz::advance(s, 60);
        say(s, 3, RequestOwnership{2001, 0});
        say(s, 1, RequestOwnership{2001, 0});  // loses: the object changed hands meanwhile
        say(s, 2, TransferOwnership{2001, 3});
        say(s, 3, StreamUpdate{{StreamEntry{2001, 1, {NetValue(int32_t(7))}}}});
        fuzz::advance(s, 60);
        // Destruction comes last, since each earlier message about 2001 needs the object to exist.
        say(s, 3, DestroyObject{2001});
        say(s, 1, Ping{12.5});
        seeds.emplace_back("objects", s);
    }
    {
        auto s = room(2);
        say(s, 1, RpcCall{1, "Buffered", RpcTarget::OthersBuffered, 0, {}});
        say(s, 1, Instantiate{1001, "Soldier", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}});
        // The same buffered call is sent twice with different arguments, 1 and then 2, and with
        // the trailing flag set that the calls in the "objects" seed leave out.
        say(s, 2, RpcCall{1001, "SetOnVehicle", RpcTarget::AllBuffered, 0, {NetValue(int32_t(1))}, true});
        say(s, 2, RpcCall{1001, "SetOnVehicle", RpcTarget::AllBuffered, 0, {NetValue(int32_t(2))}, true});
        say(s, 2, RpcCall{1, "Capture", RpcTarget::AllBuffered, 0, {}, true});
        say(s, 1, LeaveRoom{});
        // The payload must stay empty: the target skips nothing after a reconnect header and would
        // read extra bytes as the next record.
        fuzz::record(s, 2, fuzz::Reconnect, {}, 0);
        // The slot now has a new peer id, so it has to greet again before it can join.
        say(s, 2, Hello{netlimits::kProtocolVersion, "1.0", "eu", "Back"});
        say(s, 2, JoinRoom{"Arena", ""});
        fuzz::advance(s, 1500);
        seeds.emplace_back("leave-rejoin", s);
    }
    {
        // This script starts empty because room() only produces greetings and joins that fit
        // together. Here a join carries "wrong" where the room was created with "secret", a Hello
        // carries version 99, and peer 4 sends a Welcome without having greeted.
        std::vector<uint8_t> s;
        say(s, 1, Hello{netlimits::kProtocolVersion, "2.0", "us", "A"});
        say(s, 1, CreateRoom{"Locked", 2, false, false, {}, {}, "secret"});
        say(s, 5, Hello{netlimits::kProtocolVersion, "2.0", "us", "D"});
        say(s, 5,
            CreateRoom{"Listed", 4, true, true, {{"Password", std::string("hunter2")}}, {"Password"}, ""});
        say(s, 5, SetProperties{0, {{"Password", std::string("other")}}, {}});
        say(s, 2, Hello{netlimits::kProtocolVersion, "2.0", "us", "B"});
        say(s, 2, JoinRoom{"Locked", "wrong"});
        say(s, 3, Hello{99, "2.0", "us", "C"});
        say(s, 4, Welcome{4, 0});
        seeds.emplace_back("refusals", s);
    }

    int written = 0;
    for (auto& [name, bytes] : seeds) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A stream that could not be opened, for example because the directory does not exist, is
        // not good() and is not counted, which turns the exit code into 1.
        written += f.good();
    }
    std::printf("wrote %d seeds to %s\n", written, dir.c_str());
    return written == static_cast<int>(seeds.size()) ? 0 : 1;
}
