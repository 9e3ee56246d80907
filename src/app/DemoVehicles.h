// DemoVehicles: the demo's scripted car episode on a map with vehicles. One player walks up to a car
// of his side and gets in (asking for it first), his bot's controls drive it about, he gets out and in
// again, and a player of the other side shoots the car until it burns with him inside; the spawn point
// then brings a new car. Then a player of the other side takes his side's helicopter from its pad,
// climbs, flies ahead firing the minigun, lands and gets out (his keys scripted while he flies). Each
// step is printed on the demo's clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {
class World;
class GameObject;
class InputSource;
class ScriptedInput;
}  // namespace sk

namespace sk::app {

class DemoVehicles {
public:
    struct Player {
        World* world = nullptr;
        std::string name;
    };
    // After every frame of the worlds; `clock` formats the match time for the lines it prints.
    void update(const std::vector<Player>& players, double matchTime,
                const std::function<std::string(double)>& clock);
    int carsDestroyed() const { return destroyed_; }
    // The helicopter flight: done (landed and out), its highest point and the rounds fired.
    bool flightDone() const { return flight_ == Flight::Done; }
    double distanceDriven() const { return driven_; }

private:
    enum class Step { Waiting, Boarding, Driving, Out, Reboarding, UnderFire, Respawn, Done };
    Step step_ = Step::Waiting;
    size_t driver_ = 0, shooter_ = 0;
    int carView_ = 0;
    Vector3 home_{0, 0, 0}, last_{0, 0, 0};
    double nextAt_ = 0;
    double driven_ = 0;
    int destroyed_ = 0;
    int fired_ = 0;
    float left_ = 0;  // the car's health after the hits sent so far

    enum class Flight { Waiting, Boarding, Flying, Landing, Done };
    void flight(const std::vector<Player>& players, double t,
                const std::function<void(const std::string&)>& say);
    Flight flight_ = Flight::Waiting;
    size_t pilot_ = 0;
    int heliView_ = 0;
    double flightStart_ = 0;
    float highest_ = 0;
    std::shared_ptr<InputSource> pilotBot_;  // the pilot's own controls, back once he is out
    std::shared_ptr<ScriptedInput> pilotKeys_;
};

}  // namespace sk::app
