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
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk::app {

namespace {

std::string teamOf(World& w) {
    std::string team;
    NetworkClient& net = w.system<NetworkClient>();
    if (net.inRoom()) net.localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

GameObject* character(World& w) {
    RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(w).get();
    return m ? m->Player.get() : nullptr;
}

VehicleBehaviour* carByView(World& w, int viewId) {
    NetworkView* v = w.system<NetworkClient>().GetView(viewId);
    return v ? v->GetComponent<VehicleBehaviour>() : nullptr;
}

}  // namespace

void DemoVehicles::update(const std::vector<Player>& players, double t,
                          const std::function<std::string(double)>& clock) {
    if (players.size() < 2 || step_ == Step::Done || t < 12) return;
    World& master = *players.front().world;
    if (!VehicleHandler::instance.in(master)) {
        step_ = Step::Done;  // a map without vehicles
        return;
    }
    World& dw = *players[driver_].world;
    auto say = [&](const std::string& text) { std::printf("[%s] %s\n", clock(t).c_str(), text.c_str()); };
    switch (step_) {
        case Step::Waiting: {
            // Not the second player: the demo walks him into a hazard half a minute in.
            driver_ = players.size() - 1;
            World& w = *players[driver_].world;
            GameObject* me = character(w);
            if (!me) return;
            // The nearest idle car of his side.
            VehicleBehaviour* best = nullptr;
            const std::string team = teamOf(w);
            for (VehicleBehaviour* c : w.findObjectsOfType<VehicleBehaviour>())
                if (c->teamName == team && !c->IsBeingDriven && !dynamic_cast<HelicopterBehaviour*>(c) &&
                    (!best || Vec3::Distance(c->transform()->position(), me->transform()->position()) <
                                  Vec3::Distance(best->transform()->position(), me->transform()->position())))
                    best = c;
            if (!best) return;
            for (size_t i = 0; i < players.size(); ++i)
                if (teamOf(*players[i].world) != team) shooter_ = i;
            carView_ = best->view()->viewID;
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
            last_ = car->transform()->position();
            nextAt_ = t + (step_ == Step::Boarding ? 14 : 4);
            step_ = step_ == Step::Boarding ? Step::Driving : Step::UnderFire;
            return;
        }
        case Step::Driving: {
            VehicleBehaviour* car = carByView(dw, carView_);
            if (!car) {
                step_ = Step::Done;
                return;
            }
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
            VehicleBehaviour* target = carByView(sw, carView_);
            if (!target) {
                ++destroyed_;
                say("the car burns out with " + players[driver_].name + " inside");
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
            nextAt_ = t + 0.5;
            auto* damage = target->GetComponent<VehicleDamage>();
            if (!damage) return;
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

}  // namespace sk::app
