// What both shipped vehicles' streams share: an idle vehicle that has not changed sends nothing
// between its refreshes, while a changed or driven one sends every tick.
#include <gtest/gtest.h>

#include "CarTrack.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "platform/net/NetStream.h"

namespace sk::test {
namespace {

TEST(VehicleStream, AnIdleVehicleRepeatsItselfOnlyOnItsRefresh) {
    for (const char* name : {"Car", "Helicopter"}) {
        SCOPED_TRACE(name);
        CarTrack t;
        GameObject* object = t.world.instantiate(name, {0, 0.5f, 0}, Quat::identity);
        ASSERT_NE(object, nullptr);
        auto* v = object->GetComponent<VehicleBehaviour>();
        ASSERT_NE(v, nullptr);
        t.world.run(3, 0.02f);  // come to rest on the floor
        auto written = [&] {
            NetStream s;
            v->OnSerializeNetworkView(s, true);
            return s.count();
        };
        EXPECT_GT(written(), 0u) << "the first tick";
        EXPECT_EQ(written(), 0u) << "idle and unchanged";
        t.world.run(VehicleBehaviour::kIdleRefreshSeconds / 2, 0.02f);
        EXPECT_EQ(written(), 0u) << "idle and unchanged, before the refresh";
        t.world.run(VehicleBehaviour::kIdleRefreshSeconds, 0.02f);
        EXPECT_GT(written(), 0u) << "the refresh";
        EXPECT_EQ(written(), 0u) << "right after the refresh";
        v->teamName = "Red";
        EXPECT_GT(written(), 0u) << "a changed state";
        EXPECT_EQ(written(), 0u) << "the change sent";
        v->IsBeingDriven = true;
        EXPECT_GT(written(), 0u) << "driven";
        EXPECT_GT(written(), 0u) << "driven, every tick";
    }
}

}  // namespace
}  // namespace sk::test
