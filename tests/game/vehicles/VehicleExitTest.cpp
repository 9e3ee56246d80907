// Every way out of a vehicle gives the player his look and his cursor back: the exit key, death, the
// vehicle's destruction, a team swap, a restart and leaving the room. A sensitivity chosen while seated
// waits for the way out. And the rank a vehicle asks for is checked before anything else.
#include <gtest/gtest.h>

#include <functional>

#include "VehicleMatch.h"
#include "game/ui/Settings.h"
#include "platform/gui/Display.h"
#include "platform/physics/Collider.h"

namespace sk::test {
namespace {

Settings& settingsOf(VehicleMatch& m, int i) {
    Settings* s = Settings::of(m.world(i));
    EXPECT_NE(s, nullptr) << "the map carries the settings";
    return *s;
}

struct Cursor {
    CursorLockMode lock;
    bool visible;
};

// Returns a copy of the lock and visibility as they are now, so later changes to the display do
// not alter it.
Cursor cursorOf(VehicleMatch& m, int i) {
    const Display& d = m.world(i).system<Display>();
    return {d.cursorLock(), d.cursorVisible()};
}

// Runs the same sequence for each way out: set a known look and cursor on foot, sit down, change
// the sensitivity, leave, then compare with what was set.
TEST(VehicleExit, EveryWayOutRestoresTheLookSensitivityAndTheCursor) {
    // The leave action is given the car's view id. stillInRoom is false where the checks on the
    // detector and the other client's car no longer apply.
    struct Way {
        const char* name;
        std::function<void(VehicleMatch&, int car)> leave;
        bool stillInRoom;
    };
    const Way ways[] = {
        {"exit key", [](VehicleMatch& m, int) { m.input(1).tap("e"); }, true},
        {"death",
         [](VehicleMatch& m, int) {
             // Direct calls into game code need client 1's world as the current one; the key tap
             // above needs no scope, since it only feeds input that a later step handles.
             World::Scope scope(m.world(1));
             m.player(1, 1)->GetComponent<PlayerDamage>()->TotalDamage(1000);
         },
         true},
        {"vehicle destroyed",
         [](VehicleMatch& m, int car) {
             World::Scope scope(m.world(1));
             m.damage(1, car)->ApplyDamage(100000);
         },
         true},
        {"team swap",
         [](VehicleMatch& m, int) {
             World::Scope scope(m.world(1));
             m.rmm(1).SwapTeams("Zombie");
         },
         true},
        {"restart",
         [](VehicleMatch& m, int) {
             // The restart is called on every client in turn, each inside its own world, and not
             // just on the driver's.
             for (int k = 0; k < m.size(); ++k) {
                 World::Scope scope(m.world(k));
                 VehicleHandler::instance.in(m.world(k))->RestartVehicles();
             }
         },
         true},
        {"leaving the room", [](VehicleMatch& m, int) { m.net(1).LeaveRoom(); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        VehicleMatch m({.clients = 2});
        m.spawn(1, "Soldier");
        {
            World::Scope scope(m.world(1));
            // 4 on foot and 6 while seated: finding 6 at the end tells the newer choice from a
            // plain return to the value before entry.
            settingsOf(m, 1).UpdateSensitivity(4);
        }
        // On foot the cursor is free here (what the vehicle must give back).
        m.world(1).system<Display>().setCursorLock(CursorLockMode::None);
        // Free and shown is the opposite of the seated state in both parts, so a cursor that was
        // not given back cannot pass the final checks.
        m.world(1).system<Display>().setCursorVisible(true);
        const int car = m.carOf("Soldier");
        ASSERT_TRUE(m.enter(1, car));
        m.seconds(1);
        // Sitting down suspends the sensitivity: the active value reads 0 while the chosen one is
        // kept for the way out.
        EXPECT_FLOAT_EQ(settingsOf(m, 1).Sensitivity, 0) << "the on-foot look stands still while driving";
        EXPECT_EQ(cursorOf(m, 1).lock, CursorLockMode::Locked);
        EXPECT_FALSE(cursorOf(m, 1).visible);
        {
            World::Scope scope(m.world(1));
            settingsOf(m, 1).UpdateSensitivity(6);  // changed on the settings screen while seated
        }
        // A frame has to pass, so that an update which copied the new choice into the active value
        // would be caught.
        m.step();
        EXPECT_FLOAT_EQ(settingsOf(m, 1).Sensitivity, 0) << "the change does not turn the on-foot look on";

        way.leave(m, car);
        // Some ways out need messages between the clients, so they get time to finish before the
        // state is read.
        m.seconds(1.5);
        Settings& s = settingsOf(m, 1);
        EXPECT_FALSE(s.sensitivitySuspended());
        EXPECT_FLOAT_EQ(s.Sensitivity, 6) << "the look turns again, with the choice made while seated";
        EXPECT_FLOAT_EQ(Settings::lookSensitivity(m.world(1)), 6);
        EXPECT_EQ(cursorOf(m, 1).lock, CursorLockMode::None);
        EXPECT_TRUE(cursorOf(m, 1).visible);
        if (way.stillInRoom) {
            // The detector may be gone, for instance after the death case, so it is checked for
            // null first.
            if (VehicleDetector* d = m.detector(1)) {
                EXPECT_EQ(d->CurrentVehicle.get(), nullptr);
                EXPECT_EQ(d->mode, CameraMode::FPS);
            }
            if (m.car(0, car)) {
                // The car is looked up anew at each step, because it may vanish during the wait; a
                // car that is gone counts as not driven.
                EXPECT_TRUE(m.stepUntil([&] { return !m.car(0, car) || !m.car(0, car)->IsBeingDriven; }))
                    << "nobody drives it on the other client";
            }
        }
    }
}

// Here the cursor is locked and hidden before entry, so merely restoring the saved state would
// take it away from the open menu. The lock mode set while seated must win.
TEST(VehicleExit, AMenuThatFreedTheCursorWhileSeatedKeepsItFreeAndShown) {
    VehicleMatch m({.clients = 2});
    m.spawn(1, "Soldier");
    Display& display = m.world(1).system<Display>();
    display.setCursorLock(CursorLockMode::Locked);
    display.setCursorVisible(false);
    const int car = m.carOf("Soldier");
    ASSERT_TRUE(m.enter(1, car));
    m.seconds(1);
    // Only the lock is changed, not the visibility, so it is the exit that must show the cursor.
    display.setCursorLock(CursorLockMode::None);  // the pause menu
    m.input(1).tap("e");
    m.seconds(1);
    EXPECT_EQ(display.cursorLock(), CursorLockMode::None);
    EXPECT_TRUE(display.cursorVisible());
}

TEST(VehicleEntry, AVehicleAboveThePlayersRankIsRefusedWithItsRankAndNothingIsAsked) {
    struct Case {
        int level, required;
        bool enters;
    };
    // 4 against 5 and 5 against 5 pin the boundary: a level equal to the required rank is enough.
    // The other two rows are far on either side.
    const Case cases[] = {{4, 5, false}, {5, 5, true}, {1, 50, false}, {50, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", rank " << c.required);
        VehicleMatch m({.clients = 2});
        m.spawn(1, "Soldier");
        const int car = m.carOf("Soldier");
        // Every copy carries the requirement, as a template would.
        for (int k = 0; k < m.size(); ++k)
            m.car(k, car)->gameObject()->AddComponent<LevelRequirement>()->Level = c.required;
        // The level is set in client 1's world alone, the one where the interaction is tried.
        Authentication::MyAccount.in(m.world(1)).level = c.level;
        if (!c.enters) {
            World::Scope scope(m.world(1));
            VehicleDetector* d = m.detector(1);
            // The refusal is the direct result of the call. No step runs before the prompt and the
            // pending vehicle are read, so no reply from the network can play a part.
            EXPECT_EQ(d->interactWith(*m.car(1, car), true), VehicleDetector::Interaction::Refused);
            EXPECT_EQ(d->prompt, VehicleDetector::rankPrompt(c.required));
            // The literal text is compared as well, so a change inside rankPrompt cannot pass
            // unnoticed; for rank 5 it reads "Cannot use until Rank 5".
            EXPECT_EQ(d->prompt, "Cannot use until Rank " + std::to_string(c.required));
            EXPECT_EQ(d->pendingVehicle(), nullptr) << "no ownership asked for";
            // The same from any collider of the vehicle the view ray may hit.
            for (Collider* col : m.car(1, car)->GetComponentsInChildren<Collider>())
                EXPECT_FALSE(d->levelAllows(*col->gameObject()));
            // Long enough for an ownership request, had one been sent, to be answered and show up
            // as a new owner or a seated player.
            m.seconds(2);
            EXPECT_EQ(d->CurrentVehicle.get(), nullptr);
            EXPECT_NE(m.car(1, car)->view()->ownerActorNr(), m.net(1).localActor());
        } else {
            EXPECT_TRUE(m.enter(1, car));
            EXPECT_EQ(m.detector(1)->CurrentVehicle.get(), m.car(1, car)->gameObject());
        }
    }
}

}  // namespace
}  // namespace sk::test
