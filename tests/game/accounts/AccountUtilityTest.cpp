// The guest account on a real profile, the merge of the service's statistics line, the ranking lines
// and the stored keys' read rules.
#include "game/accounts/AccountUtility.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"
#include "support/TempDir.h"
#include "support/game/ShippedContent.h"

namespace sk {
namespace {

using test::shippedContent;

using test::TempDir;

// One client on a profile directory of its own; a new Device on the same directories is the next start.
struct Device {
    // The accessors below reach everything through this world, so nothing of a client outlives it;
    // the tests end one Device in an inner block before the next opens the same directories.
    std::unique_ptr<World> world;
    explicit Device(const ProfileLocation& location, uint64_t seed = 1,
                    std::shared_ptr<const Content> content = shippedContent()) {
        world = std::make_unique<World>(World::Options{.name = "device", .seed = seed, .content = content});
        world->log().setEchoLevel(LogLevel::Off);
        prefs().openProfile(location);
        // Every test that reopens a profile rests on this: with a store held in memory alone, the
        // second Device would find nothing and start a fresh guest.
        EXPECT_TRUE(prefs().persistent());
    }
    PlayerPrefs& prefs() { return world->system<PlayerPrefs>(); }
    Account& account() { return Authentication::MyAccount.in(*world); }
};

class GuestProfile : public ::testing::Test {
protected:
    TempDir profileDir{"skirmish-profile"};
    TempDir deviceDir{"skirmish-device"};
    // Built from the two directories above, and members are initialised in declaration order, so
    // it has to stay below them. The fixture owns the directories, which lets them outlast each
    // Device in a test.
    ProfileLocation location{profileDir.path(), deviceDir / "device.key"};
};

TEST_F(GuestProfile, AFreshDeviceGetsALevelOneGuestWithEveryKeyStoredAndTheSameNameNextTime) {
    std::string name;
    {
        Device d(location);
        ASSERT_TRUE(AccountUtility::GenerateGuest(*d.world));
        const Account& a = d.account();
        EXPECT_TRUE(a.IsGuest);
        EXPECT_EQ(a.level, 1);
        EXPECT_EQ(a.experience, 0);
        EXPECT_EQ(a.kills + a.deaths + a.gamesPlayed + a.gamesWon + a.KillZombieSp + a.KillSoldierSp, 0);
        const auto names = AccountUtility::GuestNames(*shippedContent());
        ASSERT_FALSE(names.empty());
        EXPECT_NE(std::find(names.begin(), names.end(), a.username), names.end()) << a.username;
        // hasKey tells a stored zero from an absent key, which reading the value back could not:
        // the totals of a fresh guest are 0 and must still be written.
        for (const char* key : {StoredKeys::GuestName, StoredKeys::Level, StoredKeys::Experience,
                                StoredKeys::OldKills, StoredKeys::OldDeaths, StoredKeys::OldGamesPlayed,
                                StoredKeys::OldGamesWon, StoredKeys::KillZombie, StoredKeys::KillSoldier})
            EXPECT_TRUE(d.prefs().hasKey(key)) << key;
        // Copied out because the account goes away with its world at the end of this block.
        name = a.username;
    }
    // Another seed would draw another name: the stored one must win.
    Device again(location, 99);
    ASSERT_TRUE(AccountUtility::GenerateGuest(*again.world));
    EXPECT_EQ(again.account().username, name);
}

TEST_F(GuestProfile, AGuestsTotalsSurviveClosingAndReopeningTheProfile) {
    {
        Device d(location);
        ASSERT_TRUE(AccountUtility::GenerateGuest(*d.world));
        // These go to the store and not to the account in memory, which is still level 1, so the
        // second start can only get them by reading the profile.
        d.prefs().setInt(StoredKeys::Level, 7);
        d.prefs().setInt(StoredKeys::Experience, 40);
        d.prefs().setInt(StoredKeys::KillZombie, 3);
        // A statistics line after a few matches: played 9, won 4, deaths 11, kills 23.
        AccountUtility::ParseAccountData(*d.world, d.account(), "0;9;4;11;0;0;23");
        d.prefs().save();
    }
    Device d(location);
    ASSERT_TRUE(AccountUtility::GenerateGuest(*d.world));
    const Account& a = d.account();
    EXPECT_EQ(a.level, 7);
    EXPECT_EQ(a.experience, 40);
    EXPECT_EQ(a.kills, 23);
    EXPECT_EQ(a.deaths, 11);
    EXPECT_EQ(a.gamesPlayed, 9);
    EXPECT_EQ(a.gamesWon, 4);
    // The statistics line has no part in this total; the 3 comes from the key set directly above.
    EXPECT_EQ(a.KillZombieSp, 3);
}

TEST_F(GuestProfile, StoredValuesOutOfRangeAreClamped) {
    {
        Device d(location);
        // No save() follows in this block, so the values also have to reach the profile without an
        // explicit one.
        d.prefs().setString(StoredKeys::GuestName, "Rook");
        d.prefs().setInt(StoredKeys::Level, 99);
        d.prefs().setInt(StoredKeys::OldKills, -5);
        d.prefs().setInt(StoredKeys::Experience, -2);
    }
    Device d(location);
    ASSERT_TRUE(AccountUtility::GenerateGuest(*d.world));
    EXPECT_EQ(d.account().level, 50);
    EXPECT_EQ(d.account().kills, 0);
    EXPECT_EQ(d.account().experience, 0);
    // The same world may build its guest again, and the second call reads the store anew. That
    // shows the lower bound: -3 becomes 1, while 99 became 50 above.
    d.prefs().setInt(StoredKeys::Level, -3);
    ASSERT_TRUE(AccountUtility::GenerateGuest(*d.world));
    EXPECT_EQ(d.account().level, 1);
}

TEST(GuestAccount, IsNotBuiltOverASignedInAccountAndGetsAFallbackNameWithoutANameList) {
    // Empty content leaves no name list to draw from, and no profile is opened, so the store works
    // here without files.
    World w(World::Options{.content = std::make_shared<Content>()});
    w.log().setEchoLevel(LogLevel::Off);
    Account signedInAccount;
    signedInAccount.username = "ana@example.org";
    signedInAccount.level = 12;
    Authentication::MyAccount.in(w) = signedInAccount;
    Authentication::signedIn.in(w) = true;
    EXPECT_FALSE(AccountUtility::GenerateGuest(w));
    EXPECT_EQ(Authentication::MyAccount.in(w).username, "ana@example.org");
    // The refusal has to come before anything is written, or a signed-in player's device would
    // pick up guest data.
    EXPECT_FALSE(w.system<PlayerPrefs>().hasKey(StoredKeys::GuestName));

    // Only the flag changes; the account record still holds the signed-in name. The call now
    // succeeds, so the flag decides and not the record.
    Authentication::signedIn.in(w) = false;
    ASSERT_TRUE(AccountUtility::GenerateGuest(w));
    EXPECT_EQ(Authentication::MyAccount.in(w).username, AccountUtility::kFallbackGuestName);
    EXPECT_EQ(w.system<PlayerPrefs>().getString(StoredKeys::GuestName), AccountUtility::kFallbackGuestName);
}

// ---- the service's statistics line ----

struct MergeCase {
    const char* what;
    const char* line;
    // storedKills is put under OldKills and accountKills into the Account before the call; the
    // merge compares both with the line's kills.
    int storedKills, accountKills;
    int wantAccountKills, wantAccountDeaths;
    // Stored afterwards.
    int wantKills, wantDeaths, wantPlayed, wantWon;
};

// Counting fields from 0, the line carries games played in 1, games won in 2, deaths in 3 and
// kills in 6. In the first case kills are the largest of 40, 55 and 0, so 55, and deaths the
// largest of 4, 5 and 1, so 5. The result goes to the account and back to the store.
TEST(AccountMerge, EachTotalIsTheLargestOfServiceStoredAndAccountAndIsNeverLowered) {
    // Stored before each case: deaths 5, played 6, won 2; the account holds 1 death.
    const MergeCase cases[] = {
        {"service behind the device", "x;3;1;4;x;x;40", 55, 0, 55, 5, 55, 5, 6, 2},
        {"service ahead", "x;8;3;9;x;x;60", 55, 0, 60, 9, 60, 9, 8, 3},
        {"account ahead of both", "x;3;1;4;x;x;60", 55, 70, 70, 5, 70, 5, 6, 2},
        {"three fields: nothing merged", "x;30;20", 55, 0, 0, 1, 55, 5, 6, 2},
        {"kills malformed: the merge stops at once", "x;30;20;40;x;x;12abc", 10, 0, 0, 1, 10, 5, 6, 2},
        {"deaths empty: kills stay merged", "x;30;20;;x;x;12", 10, 0, 12, 1, 12, 5, 6, 2},
        {"games won malformed: the rest merged", "x;30;won;40;x;x;12", 10, 0, 12, 40, 12, 40, 30, 2},
        {"out of int32", "x;30;20;40;x;x;99999999999", 10, 0, 0, 1, 10, 5, 6, 2},
        {"empty", "", 10, 0, 0, 1, 10, 5, 6, 2},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, because the merge writes raised totals back to the store and
        // they would leak into the next row.
        World w;
        w.log().setEchoLevel(LogLevel::Off);
        PlayerPrefs& prefs = w.system<PlayerPrefs>();
        prefs.setInt(StoredKeys::OldKills, c.storedKills);
        prefs.setInt(StoredKeys::OldDeaths, 5);
        prefs.setInt(StoredKeys::OldGamesPlayed, 6);
        prefs.setInt(StoredKeys::OldGamesWon, 2);
        Account a;
        a.kills = c.accountKills;
        a.deaths = 1;
        // Set beforehand so that the check after the call proves the flag is cleared, even for an
        // empty line or one whose merge stops early.
        a.IsGuest = true;
        AccountUtility::ParseAccountData(w, a, c.line);
        EXPECT_FALSE(a.IsGuest);
        EXPECT_EQ(a.kills, c.wantAccountKills);
        EXPECT_EQ(a.deaths, c.wantAccountDeaths);
        EXPECT_EQ(prefs.getInt(StoredKeys::OldKills), c.wantKills);
        EXPECT_EQ(prefs.getInt(StoredKeys::OldDeaths), c.wantDeaths);
        EXPECT_EQ(prefs.getInt(StoredKeys::OldGamesPlayed), c.wantPlayed);
        EXPECT_EQ(prefs.getInt(StoredKeys::OldGamesWon), c.wantWon);
    }
}

TEST(AccountMerge, AStoredCustomNameBecomesThePlainNetworkNickname) {
    World w;
    w.log().setEchoLevel(LogLevel::Off);
    w.system<PlayerPrefs>().setString(StoredKeys::CustomName, "<b>Rook</b>\n");
    Account a;
    // The empty line merges no totals, yet the nickname is still set. The angle brackets and the
    // newline are dropped while the slash stays, hence "bRook/b".
    AccountUtility::ParseAccountData(w, a, "");
    EXPECT_EQ(w.system<NetworkClient>().nickName(), "bRook/b");
}

// ---- parsers and names ----

TEST(AccountParsers, Int32IsStrictAndNeverThrows) {
    // Empty braces in want mean no value. Blanks around the number are accepted but not inside it,
    // and a minus sign is accepted but not a plus. One past either end of the range is refused,
    // not wrapped: 2147483647 parses and 2147483648 does not.
    struct Case {
        const char* text;
        std::optional<int32_t> want;
    } cases[] = {{"42", 42},
                 {" 42\r\n", 42},
                 {"-7", -7},
                 {"2147483647", INT32_MAX},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", {}},
                 {"", {}},
                 {"  ", {}},
                 {"4 2", {}},
                 {"42x", {}},
                 {"0x10", {}},
                 {"+5", {}},
                 {"1e3", {}},
                 {"--1", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(AccountUtility::ParseInt32(c.text), c.want) << '"' << c.text << '"';
}

TEST(AccountParsers, RankingLinesFillTheRecordAndMalformedOnesAreSkipped) {
    Account a;
    ASSERT_TRUE(AccountUtility::ParseRankingData(a, "3;12;ana;140;77"));
    EXPECT_EQ(a.PositionInRanking, 3);
    EXPECT_EQ(a.level, 12);
    EXPECT_EQ(a.username, "ana");
    EXPECT_EQ(a.kills, 140);
    EXPECT_EQ(a.deaths, 77);
    // The fields are position, level, name, kills and deaths. After each refused line the name and
    // kills are compared with this copy.
    Account untouched = a;
    for (const char* bad : {"3;12;ana;140", "x;12;ana;140;77", "3;12;ana;140;lots", ""}) {
        EXPECT_FALSE(AccountUtility::ParseRankingData(a, bad)) << bad;
        EXPECT_EQ(a.username, untouched.username);
        EXPECT_EQ(a.kills, untouched.kills);
    }
    // Both line endings are accepted, the trailing newline adds no empty row, and the broken
    // middle line is dropped without ending the list.
    const auto list = AccountUtility::ParseRankingList("1;50;top;900;10\r\nbroken line\n2;49;next;800;20\n");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].username, "top");
    EXPECT_EQ(list[1].PositionInRanking, 2);
    EXPECT_EQ(list[1].deaths, 20);
}

TEST(AccountParsers, LevelCheck) {
    Account five;
    five.level = 5;
    // The bound is inclusive: level 5 satisfies a demand for 5.
    EXPECT_TRUE(AccountUtility::IsEnoughLevel(five, 5));
    EXPECT_FALSE(AccountUtility::IsEnoughLevel(five, 6));
    EXPECT_TRUE(AccountUtility::IsEnoughLevel(five, 0));
}

TEST(AccountNames, TheNetworkNameIsNeverTheEmailAddressAndCarriesNoMarkup) {
    // 63 bytes of 'a' and then a two-byte letter (built apart: GCC 12 misreads `string + literal` here).
    std::string longWithLetter(63, 'a');
    // These two bytes are one letter in UTF-8, which makes 65 bytes in all. A plain cut at 64
    // would keep the first byte alone and leave invalid text.
    longWithLetter.append("\xc3\xa9");
    // What is left after cutting at the '@', dropping angle brackets and control characters and
    // trimming blanks may be empty, as with "@example.org"; the fallback name then stands in. The
    // limit of 64 counts bytes, not letters.
    struct Case {
        std::string account, want;
    } cases[] = {{"ana@example.org", "ana"},
                 {"Rook", "Rook"},
                 {"  spaced  ", "spaced"},
                 {"<color=red>Red</color>", "color=redRed/color"},
                 {"@example.org", AccountUtility::kFallbackGuestName},
                 {"", AccountUtility::kFallbackGuestName},
                 {"tab\tand\nnewline", "tabandnewline"},
                 {std::string(70, 'a'), std::string(64, 'a')},
                 // 63 bytes of 'a' and then a two-byte letter: cut before the letter, not inside it.
                 {longWithLetter, std::string(63, 'a')}};
    for (const Case& c : cases)
        EXPECT_EQ(AccountUtility::NetworkName(c.account), c.want) << c.account;
    Account mail;
    mail.username = "ana@example.org";
    EXPECT_EQ(mail.displayName(), "ana");
}

TEST(StoredKeyRules, AbsentAndOutOfRangeValues) {
    World w;
    PlayerPrefs& prefs = w.system<PlayerPrefs>();
    // An absent key reads as 3, while a stored 0 is a real choice and is kept, so the default
    // cannot be told by the value alone.
    EXPECT_EQ(StoredKeys::readQuality(prefs), 3);
    prefs.setInt(StoredKeys::Quality, 0);
    EXPECT_EQ(StoredKeys::readQuality(prefs), 0);
    prefs.setInt(StoredKeys::Quality, 5);
    EXPECT_EQ(StoredKeys::readQuality(prefs), 5);

    struct Case {
        float stored, want;
    } sensitivity[] = {{0, 1.5f}, {0.01f, 0.1f}, {4, 4}, {25, 10}, {-3, 0.1f}};
    // Here 0 counts as not set and gives 1.5, whereas other values are clamped to 0.1 through 10:
    // 0.01 and -3 both become 0.1, and 25 becomes 10.
    for (const Case& c : sensitivity) {
        prefs.setFloat(StoredKeys::Sensitivity, c.stored);
        EXPECT_EQ(StoredKeys::readSensitivity(prefs), c.want) << c.stored;
    }
    EXPECT_EQ(StoredKeys::LoadoutSlot(12), "loadoutslot_12");
}

}  // namespace
}  // namespace sk
