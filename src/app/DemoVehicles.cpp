// The demo's car episode: boarding, driving, leaving, and a car destroyed with its driver.
#include "app/DemoVehicles.h"

#include <algorithm>
#include <cstdio>

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/vehicles/HelicopterBehaviour.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "game/vehicles/VehicleHandler.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk::app {

namespace {

// Empty while the world's client is not in a room.
std::string teamOf(World& w) {
    std::string team;
    NetworkClient& net = w.system<NetworkClient>();
    if (net.inRoom()) net.localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

// Null while the world has no menu or its player has no character; the steps that need one then
// wait or give up.
GameObject* character(World& w) {
    RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(w).get();
    return m ? m->Player.get() : nullptr;
}

// Every client world has its own copy of a vehicle, and the view id is what the copies share. The
// episode therefore keeps ids between frames and looks the object up again in the world it acts
// in; null means that this world no longer has it.
VehicleBehaviour* carByView(World& w, int viewId) {
    NetworkView* v = w.system<NetworkClient>().GetView(viewId);
    return v ? v->GetComponent<VehicleBehaviour>() : nullptr;
}

}  // namespace

// Advances the episode by at most one step per call, so it is meant to be called again and again
// with a growing `t`, in seconds. The car steps run first and the flight starts once they reach
// Done. The driver, shooter and pilot are remembered as indices, so `players` must keep its order
// between calls.
void DemoVehicles::update(const std::vector<Player>& players, double t,
                          const std::function<std::string(double)>& clock) {
    // Two players are the minimum, one to drive and one to shoot.
    if (players.size() < 2 || t < 12 || flight_ == Flight::Done) return;
    World& master = *players.front().world;
    if (!VehicleHandler::instance.in(master)) {
        step_ = Step::Done;  // a map without vehicles
        flight_ = Flight::Done;
        return;
    }
    World& dw = *players[driver_].world;
    auto say = [&](const std::string& text) { std::printf("[%s] %s\n", clock(t).c_str(), text.c_str()); };
    if (step_ == Step::Done) {
        flight(players, t, say);
        return;
    }
    switch (step_) {
        case Step::Waiting: {
            // Not the second player: the demo walks him into a hazard half a minute in.
            driver_ = players.size() - 1;
            // The driver has only just been chosen, so his world is fetched here; `dw` above was
            // bound to the previous index.
            World& w = *players[driver_].world;
            GameObject* me = character(w);
            if (!me) return;
            // The nearest idle car of his side.
            VehicleBehaviour* best = nullptr;
            const std::string team = teamOf(w);
            // Helicopters derive from the same class, hence the cast to leave them out. If no idle
            // car of his side is found, the step stays at Waiting and searches again on the next
            // call.
            for (VehicleBehaviour* c : w.findObjectsOfType<VehicleBehaviour>())
                if (c->teamName == team && !c->IsBeingDriven && !dynamic_cast<HelicopterBehaviour*>(c) &&
                    (!best || Vec3::Distance(c->transform()->position(), me->transform()->position()) <
                                  Vec3::Distance(best->transform()->position(), me->transform()->position())))
                    best = c;
            if (!best) return;
            // There is no break, so the last player of another team becomes the shooter. With six
            // players on alternating teams the driver is index 5 and the shooter index 4.
            for (size_t i = 0; i < players.size(); ++i)
                if (teamOf(*players[i].world) != team) shooter_ = i;
            carView_ = best->view()->viewID;
            // Taken before the car moves: the later steps recognise its replacement by its
            // distance from this point.
            home_ = best->transform()->position();
            // He walks up to its side.
            me->transform()->setPosition(home_ - best->transform()->right() * 4.0f);
            say(players[driver_].name + " walks up to a " + team + " car");
            step_ = Step::Boarding;
            return;
        }
        case Step::Boarding:
        case Step::Reboarding: {
            VehicleBehaviour* car = carByView(dw, carView_);
            VehicleDetector* d = VehicleDetector::instance.in(dw).get();
            if (!car || !d || !character(dw)) return;
            World::Scope scope(dw);
            // Called again on every update until he sits in the car, since the first call may only
            // ask for ownership. During Boarding nextAt_ is not a time but a mark: going from 0 to
            // 1 makes the "asks for the car" line appear once.
            const auto r = d->interactWith(*car, true);
            if (r == VehicleDetector::Interaction::OwnershipRequested && step_ == Step::Boarding &&
                nextAt_ == 0) {
                say(players[driver_].name + " asks for the car");
                nextAt_ = 1;
            }
            // Asked for first, he is put in as soon as the car is handed over.
            if (r != VehicleDetector::Interaction::Entered && d->CurrentVehicle.get() != car->gameObject())
                return;
            say(players[driver_].name + " gets in and starts the engine");
            // Reset here so that the first distance added is measured from where he got in, not
            // from where the car was last seen.
            last_ = car->transform()->position();
            // Reads step_ before the next line changes it. The first ride lasts 14 seconds; after
            // the second boarding the shooting holds off for 4. Boarding at 13 means getting out
            // at 27, trying the door again from 29 and the first hit at 33 or later.
            nextAt_ = t + (step_ == Step::Boarding ? 14 : 4);
            step_ = step_ == Step::Boarding ? Step::Driving : Step::UnderFire;
            return;
        }
        case Step::Driving: {
            VehicleBehaviour* car = carByView(dw, carView_);
            // Losing the car on the way ends only the car episode; the flight still follows.
            if (!car) {
                step_ = Step::Done;
                return;
            }
            // Adds up the movement between calls, so this is the length of the path: 50 m out and
            // 50 m back count as 100.
            driven_ += Vec3::Distance(car->transform()->position(), last_);
            last_ = car->transform()->position();
            if (t < nextAt_) return;
            World::Scope scope(dw);
            car->ExitVehicle();
            char text[160];
            std::snprintf(text, sizeof text, "%s gets out after driving %.0f m",
                          players[driver_].name.c_str(), driven_);
            say(text);
            nextAt_ = t + 2;
            step_ = Step::Out;
            return;
        }
        case Step::Out:
            if (t >= nextAt_) step_ = Step::Reboarding;
            return;
        case Step::UnderFire: {
            VehicleBehaviour* car = carByView(dw, carView_);
            if (car) {
                driven_ += Vec3::Distance(car->transform()->position(), last_);
                last_ = car->transform()->position();
            }
            World& sw = *players[shooter_].world;
            // The car is looked up in the shooter's world, because the hits are applied there and
            // its disappearance there is what counts as destroyed.
            VehicleBehaviour* target = carByView(sw, carView_);
            if (!target) {
                ++destroyed_;
                say("the car burns out with " + players[driver_].name + " inside");
                // The spawn point may have been refilled while the first car was away. A vehicle
                // within 3 m of home_ settles the question at once; otherwise Respawn waits for
                // one.
                for (VehicleBehaviour* c : master.findObjectsOfType<VehicleBehaviour>())
                    if (Vec3::Distance(c->transform()->position(), home_) < 3) {
                        say("its spawn point had already brought a new " + c->teamName +
                            " car when the first was driven away");
                        step_ = Step::Done;
                        return;
                    }
                step_ = Step::Respawn;
                return;
            }
            if (t < nextAt_) return;
            // Set before the damage component is looked up, so a car without one is tried again
            // only every half second.
            nextAt_ = t + 0.5;
            auto* damage = target->GetComponent<VehicleDamage>();
            if (!damage) return;
            // Health is read once, before the first hit, and left_ then keeps its own count, so
            // the number of hits does not depend on when the car's Health is updated. From 250 it
            // goes to 150, 50 and -50, printed as 0; after three hits the shooter stops and waits
            // for the car to vanish.
            if (fired_ == 0) left_ = damage->Health;
            if (left_ <= 0) return;  // the last hit is on its way
            World::Scope scope(sw);
            damage->ApplyDamage(100, sw.system<NetworkClient>().localPlayer());
            ++fired_;
            left_ -= 100;
            char text[160];
            std::snprintf(text, sizeof text, "%s hits the car: %.0f health left",
                          players[shooter_].name.c_str(), std::max(0.0f, left_));
            say(text);
            return;
        }
        case Step::Respawn:
            // The wreck can still be in the world, so a car being destroyed or carrying the old
            // view id does not count as the new one. The flight does not begin until this step is
            // done.
            for (VehicleBehaviour* c : master.findObjectsOfType<VehicleBehaviour>())
                if (!c->gameObject()->destroying() && c->view()->viewID != carView_ &&
                    Vec3::Distance(c->transform()->position(), home_) < 3) {
                    say("a new " + c->teamName + " car stands at its spawn point");
                    step_ = Step::Done;
                }
            return;
        case Step::Done:
            return;
    }
}

// Flies the helicopter by scripted keys, timed from the moment of boarding. The pilot's own input
// source is put aside when he gets in and put back when he is found to be out.
void DemoVehicles::flight(const std::vector<Player>& players, double t,
                          const std::function<void(const std::string&)>& say) {
    World& w = *players[pilot_].world;
    VehicleDetector* d = VehicleDetector::instance.in(w).get();
    // The static_cast relies on heliView_ having been taken from a HelicopterBehaviour in the
    // Waiting step; a null result stays null.
    auto* heli = static_cast<HelicopterBehaviour*>(carByView(w, heliView_));
    // The bot's source is restored only if it was replaced; otherwise pilotBot_ is empty and would
    // take the player's input away. It must be handed back before the pointers are reset.
    auto giveBack = [&] {
        if (pilotKeys_) w.system<Input>().setSource(pilotBot_);
        pilotKeys_.reset();
        pilotBot_.reset();
        flight_ = Flight::Done;
    };
    switch (flight_) {
        case Flight::Waiting: {
            if (t < 42) return;
            // The car episode's shooter takes his side's helicopter.
            pilot_ = shooter_;
            World& pw = *players[pilot_].world;
            GameObject* me = character(pw);
            if (!me) return;
            const std::string team = teamOf(pw);
            for (HelicopterBehaviour* h : pw.findObjectsOfType<HelicopterBehaviour>())
                if (h->teamName == team && !h->IsBeingDriven) heli = h;
            if (!heli) {
                flight_ = Flight::Done;
                return;
            }
            heliView_ = heli->view()->viewID;
            me->transform()->setPosition(heli->transform()->position() - heli->transform()->right() * 4.0f);
            say(players[pilot_].name + " walks up to the " + team + " helicopter on its pad");
            flightStart_ = t;
            flight_ = Flight::Boarding;
            return;
        }
        case Flight::Boarding: {
            // Gives up after 10 seconds without a seat. The keys have not been taken over yet, so
            // setting Done is enough and giveBack() is not needed.
            if (!heli || !d || !character(w) || t - flightStart_ > 10) {
                flight_ = Flight::Done;
                return;
            }
            World::Scope scope(w);
            d->interactWith(*heli, true);
            // Being seated is judged by CurrentVehicle alone, so the request is repeated until the
            // helicopter is really his.
            if (d->CurrentVehicle.get() != heli->gameObject()) return;
            // His keys are the demo's while he flies.
            pilotBot_ = w.system<Input>().sharedSource();
            pilotKeys_ = std::make_shared<ScriptedInput>();
            w.system<Input>().setSource(pilotKeys_);
            say(players[pilot_].name + " gets in; the rotor runs up");
            // Until now this timed the walk and boarding; from here it is the zero of the flight's
            // timetable.
            flightStart_ = t;
            highest_ = heli->transform()->position().y;
            flight_ = Flight::Flying;
            return;
        }
        case Flight::Flying:
        case Flight::Landing: {
            // This is also the normal end: the "e" tapped in Landing takes effect and a later call
            // finds him out of the seat. A helicopter that has gone is handled the same way, with
            // its rounds shown as 0.
            if (!heli || !d || d->CurrentVehicle.get() != heli->gameObject()) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "%s is out of the helicopter (highest %.0f m, %d rounds fired)",
                              players[pilot_].name.c_str(), highest_, heli ? heli->shotsFired : 0);
                say(text);
                giveBack();
                return;
            }
            // This is the world's y coordinate, not the height above the ground or the pad.
            highest_ = std::max(highest_, heli->transform()->position().y);
            // Seconds since boarding. Nothing is pressed until 4.5 while the rotor runs up, then
            // space climbs until 8, forward and fire last until 11, and left shift brings it down.
            // Boarding at 45 gives a climb from 49.5, firing from 53 and the descent from 56.
            const double e = t - flightStart_;
            ScriptedInput& keys = *pilotKeys_;
            if (flight_ == Flight::Flying) {
                if (e >= 4.5 && e < 8) keys.press("space");
                if (e >= 8 && e < 11) {
                    keys.release("space");
                    keys.setAxis("Vertical", 1);
                    keys.mouseDown(0);
                }
                if (e >= 11) {
                    keys.setAxis("Vertical", 0);
                    keys.mouseUp(0);
                    keys.press("left shift");
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "%s climbs to %.0f m, flies ahead firing the minigun (%d rounds)",
                                  players[pilot_].name.c_str(), highest_, heli->shotsFired);
                    say(text);
                    // Changing the step makes the report appear once, and leaves left shift held
                    // for the Landing calls that follow.
                    flight_ = Flight::Landing;
                }
                return;
            }
            World::Scope scope(w);
            // After 40 seconds he tries to get out even without ground contact, so a descent that
            // finds no ground does not go on for the rest of the match. The keys go back to the
            // bot only when the check above sees him outside.
            if (heli->IsOnGround() || e > 40) {
                keys.release("left shift");
                keys.tap("e");
                if (heli->IsOnGround()) say(players[pilot_].name + " lands and gets out");
            }
            return;
        }
        case Flight::Done:
            return;
    }
}

}  // namespace sk::app
