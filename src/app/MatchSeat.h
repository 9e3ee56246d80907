// MatchSeat: takes one client world from connecting to playing: it connects to the region, joins
// the named room (or creates it with the match settings when nobody has), loads the room's map
// with message delivery held as the lobby does, and joins the team the balance rule allows.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Ref.h"

#include "platform/net/RoomOptions.h"

namespace sk {
class GameObject;
class World;
}  // namespace sk

namespace sk::app {

struct SeatSettings {
    std::string region = "eu";
    std::string version = "1";
    // The room to join or create; empty: wait for any open room without a password and join it (bots
    // that follow a person into the match he makes).
    std::string room = "Skirmish";
    std::string map = "Warehouse";
    int maxPlayers = 12;
    int minutes = 10;
    // Seconds in the lobby waiting for the room to be listed before creating it.
    double listWait = 1.5;
    // Seconds in the map before choosing a team. Clients that arrive together choose one after the
    // other, so each sees the teams as the previous choices left them.
    double chooseDelay = 0.5;
};

class MatchSeat {
public:
    enum class Stage { Connecting, InLobby, Joining, InMap, Playing, Failed };

    MatchSeat(World& world, SeatSettings settings) : world_(world), s_(std::move(settings)) {}
    // Starts connecting; the world's network client must have its connector and nickname.
    void start();
    // Moves on where the world has got to; call after every step of the world (nothing before start).
    void advance();

    // Gives the world's characters what its template does not carry yet, as the bots' squad does for
    // theirs: the own character a weapon holder and the mouse look, the others' copies their hit boxes.
    void armCharacters();

    Stage stage() const { return stage_; }
    const std::string& failure() const { return failure_; }
    RoomOptions roomOptions() const;

private:
    World& world_;
    SeatSettings s_;
    bool started_ = false;
    Stage stage_ = Stage::Connecting;
    double lobbySince_ = -1;
    double chooseAt_ = 0;
    std::string failure_;
    std::vector<Ref<GameObject>> armed_;
};

const char* stageName(MatchSeat::Stage stage);

}  // namespace sk::app
