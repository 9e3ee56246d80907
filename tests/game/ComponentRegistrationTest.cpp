// Every component type content/ can name is added by the subsystem it belongs to, once, and can be
// copied; a name is never taken by two types.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/GameComponents.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "platform/core/Component.h"
#include "platform/core/Content.h"

namespace sk {
namespace {

TEST(ComponentRegistration, EachNameComesFromOneSubsystemAndTheWholeListIsTheirUnion) {
    std::map<std::string, size_t> owner;
    size_t index = 0;
    for (RegisterComponents add : componentSubsystems()) {
        ComponentRegistry own;
        add(own);
        EXPECT_FALSE(own.names().empty()) << "subsystem " << index << " adds nothing";
        for (const std::string& name : own.names()) {
            auto [it, fresh] = owner.emplace(name, index);
            EXPECT_TRUE(fresh) << name << " is added by subsystems " << it->second << " and " << index;
        }
        ++index;
    }
    ComponentRegistry all;
    registerGameComponents(all);
    std::set<std::string> union_;
    for (const auto& [name, i] : owner)
        union_.insert(name);
    const std::vector<std::string> names = all.names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), union_);
    // Registering everything again is harmless: the same types under the same names.
    registerGameComponents(all);
    EXPECT_EQ(all.names(), names);
}

TEST(ComponentRegistration, EveryRegisteredTypeDeclaresItsNameAndCanBeCopied) {
    ComponentRegistry all;
    registerGameComponents(all);
    for (const std::string& name : all.names()) {
        std::unique_ptr<Component> made = all.make(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(std::string(made->typeName()), name) << "declared under another name";
        std::unique_ptr<Component> copy = made->cloneComponent();
        ASSERT_NE(copy, nullptr) << name << " cannot be copied";
        EXPECT_EQ(std::string(copy->typeName()), name);
        EXPECT_EQ(typeid(*copy), typeid(*made)) << name;
    }
}

using ComponentRegistrationDeathTest = ::testing::Test;

TEST_F(ComponentRegistrationDeathTest, ASecondTypeUnderATakenNameStopsTheProgram) {
    ComponentRegistry r;
    r.add<PlayerDamage>();
    r.add<PlayerDamage>();  // the same type again changes nothing
    EXPECT_TRUE(r.has("PlayerDamage"));
    EXPECT_DEATH(r.add<RoomMultiplayerMenu>("PlayerDamage"),
                 "two component types are registered under the name \"PlayerDamage\"");
}

}  // namespace
}  // namespace sk
