// Levels and experience totals, the readers of the services' answers, the kill-streak and level-up
// notices of a kill, the rank icons, and the address and e-mail checks of the account client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/CharacterSelect.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/Progression.h"
#include "game/accounts/ServiceAnswers.h"
#include "game/accounts/StoredKeys.h"
#include "game/ui/Audio.h"
#include "game/ui/Feedback.h"
#include "game/ui/PopupInfoMessage.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/Image.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/net/NetValue.h"
#include "platform/store/PlayerPrefs.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"

namespace sk {
namespace {

using test::shippedContent;

using test::kDt;

// Leaving level n costs n steps, so with a step of 1.5 level 2 starts at a total of 1.5, level 3
// at 4.5 and level 4 at 9. LevelFromTotal takes off these growing costs while they fit and returns
// what is left as the experience inside the level. Negative and NaN totals end at level 1 with
// nothing.
TEST(LevelConversion, TotalsTurnIntoLevelsAndBackAndStopAtLevelFifty) {
    struct Case {
        double total;
        int32_t level;
        double experience;
    } cases[] = {
        {0, 1, 0},
        {1.4, 1, 1.4},
        {1.5, 2, 0},    // exactly one step
        {4.4, 2, 2.9},  // 1.5 taken, 3 does not fit in 2.9
        {4.5, 3, 0},    // 1.5 and 3 taken
        {-3, 1, 0},     // nothing below zero
        {std::numeric_limits<double>::quiet_NaN(), 1, 0},
        // 1.5 x (1 + ... + 49) = 1837.5 reaches level 50; everything above stays inside it
        {1837.5, 50, 0},
        {5000, 50, 5000 - 1837.5},
    };
    for (const Case& c : cases) {
        const LevelAndExperience l = LevelFromTotal(c.total, 1.5);
        EXPECT_EQ(l.level, c.level) << c.total;
        EXPECT_NEAR(l.experience, c.experience, 1e-9) << c.total;
    }
    // The experience values stay below 1.5, the cost of level 1, which is the cheapest level. A
    // larger value would spill into level 2 and the round trip would no longer return the same
    // pair.
    for (int32_t level : {1, 2, 17, 49, 50})
        for (double exp : {0.0, 0.5, 1.25}) {
            const LevelAndExperience back = LevelFromTotal(TotalExperience(level, exp, 1.5), 1.5);
            EXPECT_EQ(back.level, level);
            EXPECT_NEAR(back.experience, exp, 1e-9);
        }
    EXPECT_DOUBLE_EQ(TotalExperience(0, -2, 1.5), 0);  // level 1, no experience
    // With a step of 2, levels 1 and 2 cost 2 and 4. The 1 already gained inside level 3 comes on
    // top, which makes 7.
    EXPECT_DOUBLE_EQ(TotalExperience(3, 1, 2), 2 + 4 + 1);
}

// Entries end with a blank and their fields are split by semicolons. For the boards read here an
// entry is a name and four more fields, and the board name passed first decides which members of
// the row those fields fill.
TEST(ServiceAnswers, TheKillsAndDeathsBoardGivesPositionsAndItsOwnLevelsAndSkipsBadEntries) {
    // Two good entries, each followed by a blank; the piece after the last blank is never read.
    auto rows = ServiceAnswers::Leaderboard("KDR", "ann@x.io;9;4;10;2.25 bob;3;3;0;1.00 ", 1.5);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].username, "ann");  // never a whole mail address
    EXPECT_EQ((*rows)[0].PositionInRanking, 1);
    EXPECT_EQ((*rows)[0].kills, 9);
    EXPECT_EQ((*rows)[0].deaths, 4);
    // This board does not use LevelFromTotal's steps. The plain conversion of 10 takes 1.5, 3 and
    // 4.5 and gives level 4 with 1 left, while here 6 are taken and level 3 keeps 4. Replacing one
    // conversion with the other breaks these two checks.
    EXPECT_EQ((*rows)[0].level, 3);
    EXPECT_FLOAT_EQ((*rows)[0].experience, 4);
    EXPECT_EQ((*rows)[1].PositionInRanking, 2);
    EXPECT_EQ((*rows)[1].level, 1);  // a total below one step is still level 1

    // Bad entries are skipped and keep their numbers.
    rows = ServiceAnswers::Leaderboard("WLR", "a;1;2 b;x;1;1;1 c;5;2;4;0.67 d;1;1;1;1;1 ", 1.5);
    ASSERT_TRUE(rows);
    // Entry a has too few fields, b has a letter where a number belongs and d has one field too
    // many, so only c is left.
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].username, "c");
    // Positions count the entries of the answer, not the rows that were kept: a and b use up 1 and
    // 2 although they are dropped.
    EXPECT_EQ((*rows)[0].PositionInRanking, 3);
    EXPECT_EQ((*rows)[0].gamesPlayed, 5);
    EXPECT_EQ((*rows)[0].gamesWon, 2);
    // 4 minus the first step of 1.5 leaves 2.5, which does not pay the 3 that level 2 costs.
    EXPECT_EQ((*rows)[0].level, 2);  // the plain conversion of 4

    rows = ServiceAnswers::Leaderboard("Sp1", "z@q.io;7;2;1;7 ", 1.5);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].KillZombieSp, 7);
    // After the name, soldier kills are the second number and deaths the third. SpStatistics
    // further down reads soldier kills from the same place.
    EXPECT_EQ((*rows)[0].KillSoldierSp, 2);
    EXPECT_EQ((*rows)[0].TotalDeathSp, 1);

    EXPECT_TRUE(ServiceAnswers::Leaderboard("KDR", "", 1.5));  // an empty board is a board
    // Text without a single good entry is a failed answer, not an empty board, so the caller can
    // tell the two apart. The last case has the right number of fields but no numbers in them.
    for (const char* bad :
         {"Error: Too many requests; try again in a moment.",
          "Error: The leaderboard ID you specified does not exist.", "<html>oops</html>", "a;b;c;d;e "})
        EXPECT_FALSE(ServiceAnswers::Leaderboard("KDR", bad, 1.5)) << bad;
    // The entry itself is well formed, so it is the unknown board name that leads to the refusal.
    EXPECT_FALSE(ServiceAnswers::Leaderboard("XYZ", "a;1;1;1;1 ", 1.5));
}

TEST(ServiceAnswers, RankingsPositionsAndAccountLinesAreReadWithoutThrowing) {
    // Here each entry ends with a bar and carries its own position as the first field, with the
    // name third. The second entry has a letter where a number is needed and is dropped without
    // spoiling the others.
    auto best = ServiceAnswers::Ranking("1;4;alice@example.com;9;4|2;x;bob;1;1|3;1;carl;0;2|");
    ASSERT_TRUE(best);
    ASSERT_EQ(best->size(), 2u);
    // As on the boards, a name that is a mail address is cut at the at sign before it can be
    // shown.
    EXPECT_EQ((*best)[0].username, "alice");
    EXPECT_EQ((*best)[0].level, 4);
    // carl stays third after bob is dropped; renumbering the kept rows would make him second.
    EXPECT_EQ((*best)[1].PositionInRanking, 3);
    EXPECT_TRUE(ServiceAnswers::Ranking(""));
    EXPECT_FALSE(ServiceAnswers::Ranking("Error: Too many requests; try again in a moment."));
    EXPECT_FALSE(ServiceAnswers::Ranking("garbage|"));

    // A position is a whole number from 1 upwards that fits in 32 bits, with blanks and line ends
    // around it allowed. 99999999999 is above 2147483647, and like the other unusable texts it
    // must give no value instead of throwing or wrapping round.
    struct Position {
        const char* text;
        std::optional<int32_t> value;
    } positions[] = {{"1", 1},
                     {" 12\n", 12},
                     {"0", std::nullopt},
                     {"-3", std::nullopt},
                     {"99999999999", std::nullopt},
                     {"", std::nullopt},
                     {"Error: The account does not exist.", std::nullopt}};
    for (const Position& p : positions)
        EXPECT_EQ(ServiceAnswers::Position(p.text), p.value) << p.text;

    // A complete line has nine fields, the account name included. The next one stops after six and
    // must not be taken for an account whose remaining numbers are zero.
    EXPECT_TRUE(ServiceAnswers::IsCompleteStatistics("a@b.c;3;2;4;0;0;9;0;0"));
    EXPECT_FALSE(ServiceAnswers::IsCompleteStatistics("a@b.c;3;2;4;0;0"));
    EXPECT_FALSE(ServiceAnswers::IsCompleteStatistics("Error: Log in to this account before changing it."));
    // The experience total is a whole number that is not negative. A fraction is refused, not
    // rounded down to 12.
    EXPECT_EQ(ServiceAnswers::ExperienceTotal("a@b.c;12"), 12);
    EXPECT_FALSE(ServiceAnswers::ExperienceTotal("a@b.c;12.5"));
    EXPECT_FALSE(ServiceAnswers::ExperienceTotal("a@b.c;-1"));
    // The assertion comes first because the next line reads through the returned optional, which
    // must not be empty then.
    ASSERT_TRUE(ServiceAnswers::SpStatistics("a@b.c;5;1;2"));
    EXPECT_EQ(ServiceAnswers::SpStatistics("a@b.c;5;1;2")->killSoldier, 1);
    EXPECT_FALSE(ServiceAnswers::SpStatistics("a@b.c;5;1"));
}

TEST(AccountClientChecks, MailAddressesAndServiceAddresses) {
    // The rules behind the table: exactly one at sign with text before it, a domain with a dot
    // that is neither its first nor its last character, and no white space anywhere, not even a
    // line end after the address.
    struct Mail {
        const char* text;
        bool valid;
    } mails[] = {{"a@b.co", true},    {"first.last@mail.example.org", true},
                 {"a@bco", false},    {"a@b.", false},
                 {"a@.b", false},     {"@b.co", false},
                 {"a@b@c.co", false}, {"a b@c.co", false},
                 {"a@b.co\n", false}, {"", false}};
    for (const Mail& m : mails)
        EXPECT_EQ(Authentication::IsValidEmail(m.text), m.valid) << m.text;

    struct Address {
        const char* url;
        bool allowed;
    } addresses[] = {{"https://accounts.example.com/", true},
                     {"http://127.0.0.1:8080/", true},
                     {"http://localhost:9/", true},
                     {"HTTP://[::1]:80/", true},
                     {"http://accounts.example.com/", false},
                     {"http://127.0.0.1.evil.com/", false},
                     {"http://user@10.0.0.2/", false},
                     {"ftp://127.0.0.1/", false},
                     {"", false}};
    for (const Address& a : addresses)
        EXPECT_EQ(Authentication::checkServiceAddress(a.url).ok(), a.allowed) << a.url;
    // The message has to name https, so that whoever set the address learns what would be
    // accepted.
    EXPECT_NE(Authentication::checkServiceAddress("http://accounts.example.com/").error().find("https"),
              std::string::npos);
}

TEST(EngineText, NumbersOfNetworkValuesAsTextAndLiteralContent) {
    EXPECT_EQ(numberAsText(NetValue(int32_t{7})), "7");
    EXPECT_EQ(numberAsText(NetValue(1.5f)), "1.5");
    EXPECT_EQ(numberAsText(NetValue(-0.25)), "-0.25");
    // Widened to double, 0.1f is about 0.10000000149. The text must therefore be made at float
    // precision, or the extra digits would show up.
    EXPECT_EQ(numberAsText(NetValue(0.1f)), "0.1");
    // Text is not converted even when it looks like a number. Infinity and an empty value have no
    // number text either.
    EXPECT_FALSE(numberAsText(NetValue(std::string("7"))));
    EXPECT_FALSE(numberAsText(NetValue(std::numeric_limits<float>::infinity())));
    EXPECT_FALSE(numberAsText(NetValue()));

    // A player called "<b>x</b>" is shown with its brackets; markup in the game's own texts is not.
    GUIStyle style;
    // Literal content is measured with all seven tag characters, while the marked text is measured
    // as a single x. The gap is wide enough that a broader bold letter does not matter.
    const float literal = style.CalcSize(GUIContent::Literal("<b>x</b>")).x;
    const float marked = style.CalcSize(GUIContent("<b>x</b>")).x;
    EXPECT_GT(literal, marked);
}

// One client with the resource holder, the notice line and the sound player.
struct KillWorld {
    // The world has to be declared before the scope, because members are built in this order and
    // destroyed in reverse: the scope refers to the world and must end first.
    World world{World::Options{.name = "kills", .content = shippedContent()}};
    World::Scope scope{world};
    GameResources* res = nullptr;
    PopupInfoMessage* notice = nullptr;
    GameObject* audio = nullptr;
    // The index in this list follows the streak: entry 0 belongs to the second kill, entry 7 to
    // the ninth and later ones. A test can pass a shorter list or empty clips to leave gaps.
    explicit KillWorld(std::vector<AudioClip> clips = {{"double", 1},
                                                       {"triple", 1},
                                                       {"multi", 1},
                                                       {"spree", 1},
                                                       {"holy", 1},
                                                       {"ludicrous", 1},
                                                       {"ultra", 1},
                                                       {"sick", 1}}) {
        world.log().setEchoLevel(LogLevel::Off);
        audio = world.createObject("Audio");
        audio->AddComponent<Audio>();
        notice = world.createObject("Notice")->AddComponent<PopupInfoMessage>();
        res = world.createObject("Resources")->AddComponent<GameResources>();
        res->levelUpClip = {"levelup", 1};
        // The clips are set after AddComponent, so they replace whatever list the holder had by
        // then.
        res->KillSpreeClips = std::move(clips);
        // The account is kept per world. A fresh one starts at level 1, which the tests that set
        // only the experience rely on.
        Authentication::MyAccount.in(world) = Account{};
    }
    Account& account() { return Authentication::MyAccount.in(world); }
    void wait(double seconds) {
        // The quotient is rounded because it can come out a hair below a whole number, and cutting
        // it off would then lose a step.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i)
            world.step(kDt);
    }
    // The notice a kill leaves on the line ("" for none) and the clips it started.
    std::pair<std::string, std::vector<std::string>> kill(float exp = 0.1f) {
        // An old text may still be on the line from the kill before. Clearing it makes a kill that
        // announces nothing return an empty text instead of the previous one.
        notice->message.clear();
        // Clips from earlier kills may still be there, so the ones this kill started are found by
        // comparing the sets before and after GetExp.
        std::set<std::string> before = sounds();
        res->GetExp(exp);
        std::vector<std::string> started;
        for (const std::string& s : sounds())
            if (!before.count(s)) started.push_back(s);
        return {notice->showing() ? notice->message : std::string(), started};
    }
    // Each playing clip is a child of the audio object. The address of its transform is added to
    // the name, so a clip that plays twice at once gives two entries and the second start is not
    // lost in the set.
    std::set<std::string> sounds() const {
        std::set<std::string> names;
        for (Transform* t : audio->transform()->children())
            names.insert(str(t->gameObject()->name, "#", reinterpret_cast<uintptr_t>(t)));
        return names;
    }
};

// Cuts off the address that sounds() appended, because it differs from run to run and cannot be
// compared.
std::vector<std::string> clipNames(const std::vector<std::string>& started) {
    std::vector<std::string> out;
    for (const std::string& s : started)
        out.push_back(s.substr(0, s.find('#')));
    return out;
}

TEST(KillStreaks, TheFirstKillAnnouncesNothingAndKillsWithinTwentySecondsContinueTheStreak) {
    KillWorld w;
    auto first = w.kill();
    EXPECT_EQ(first.first, "");
    EXPECT_TRUE(first.second.empty());
    w.wait(15);
    auto second = w.kill();
    EXPECT_EQ(second.first, "Double Kill!");
    EXPECT_EQ(clipNames(second.second), std::vector<std::string>{"SOUND_double"});
    // This kill comes 34 seconds after the first but only 19 after the second and still counts as
    // the third. The twenty seconds run from the latest kill, not from the start of the streak.
    w.wait(19);
    EXPECT_EQ(w.kill().first, "Triple Kill!");
    w.wait(21);
    auto fresh = w.kill();
    EXPECT_EQ(fresh.first, "");  // a new streak starts
    // The first kill of a streak leaves the counter at 0, and the next one within the time takes
    // the first text.
    EXPECT_EQ(w.res->killingSpreeMultiplier, 0);
    // Ten quick kills: the last text stays for every kill past the ninth.
    std::vector<std::string> texts;
    // The kill above was the first of this streak, so texts[i] belongs to kill i + 2: texts[7] is
    // the ninth kill with the last of the eight texts, and texts[9] is the eleventh.
    for (int i = 0; i < 10; ++i) {
        w.wait(1);
        texts.push_back(w.kill().first);
    }
    EXPECT_EQ(texts[0], "Double Kill!");
    EXPECT_EQ(texts[6], "Ultra Kill!");
    EXPECT_EQ(texts[7], "Whicked Sick!");
    EXPECT_EQ(texts[9], "Whicked Sick!");
}

TEST(KillStreaks, MissingClipsAreSkippedButTheTextIsShown) {
    KillWorld w({{"double", 1}, {}});  // two of eight, the second empty
    w.kill();
    EXPECT_EQ(clipNames(w.kill().second), std::vector<std::string>{"SOUND_double"});
    // The third kill finds an empty clip at index 1, and the fourth asks for index 2 in a list of
    // two. Both must keep the text and start no sound, and the second case must not read past the
    // end of the list.
    auto third = w.kill();
    EXPECT_EQ(third.first, "Triple Kill!");
    EXPECT_TRUE(third.second.empty());
    auto fourth = w.kill();
    EXPECT_EQ(fourth.first, "Multi Kill!");
    EXPECT_TRUE(fourth.second.empty());
}

TEST(Levels, ExperienceFillsALevelUpToItsThresholdAndLevelFiftyIsTheLast) {
    KillWorld w;
    // The threshold of level 2 is 1.5 x 2 = 3. The amounts used here are exact in binary, so the
    // kill lands precisely on it.
    w.account().level = 2;
    w.account().experience = 2.5f;
    w.kill(0.5f);
    EXPECT_EQ(w.account().level, 2);
    EXPECT_FLOAT_EQ(w.account().experience, 3.0f);  // exactly at the threshold: no level-up
    // More than twenty seconds have to pass, or the next kill would also start a streak clip and
    // the clip list below would hold two names.
    w.wait(30);                                     // no streak in the way
    auto up = w.kill(0.5f);
    EXPECT_EQ(w.account().level, 3);
    // 3.0 + 0.5 passes the threshold, and the new level starts at 0: what exceeds the threshold is
    // dropped, not carried over. LevelFromTotal differs on both points, as it keeps the remainder
    // and moves up at exactly one step.
    EXPECT_FLOAT_EQ(w.account().experience, 0);
    EXPECT_EQ(up.first, "Rank Up!");
    EXPECT_EQ(clipNames(up.second), std::vector<std::string>{"SOUND_levelup"});

    // The threshold of level 50 is 1.5 x 50 = 75. A gain that would pass it is discarded as a
    // whole, so the value stays at 74.9 and is not raised to 75.
    w.account().level = 50;
    w.account().experience = 74.8f;
    w.kill(0.1f);
    EXPECT_FLOAT_EQ(w.account().experience, 74.9f);
    w.kill(0.2f);  // would pass 75
    EXPECT_EQ(w.account().level, 50);
    EXPECT_FLOAT_EQ(w.account().experience, 74.9f);
}

TEST(Levels, AKillThatRanksUpAndContinuesAStreakKeepsRankUpOnTheLineAndPlaysBothClips) {
    KillWorld w;
    w.account().experience = 1.4f;
    // 1.4 + 0.05 stays below the 1.5 of level 1, so this kill only opens the streak. The next one
    // reaches 1.95, and level-up and second kill fall together.
    w.kill(0.05f);
    auto both = w.kill(0.5f);
    EXPECT_EQ(w.account().level, 2);
    // Both notices want the same line, and Double Kill! must not overwrite the level-up.
    EXPECT_EQ(both.first, "Rank Up!");
    std::vector<std::string> clips = clipNames(both.second);
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(clips, (std::vector<std::string>{"SOUND_double", "SOUND_levelup"}));
}

TEST(RankIcons, EveryLevelOfTheShippedTableHasItsIconAndOtherLevelsGetTheFirst) {
    KillWorld w;
    ASSERT_EQ(w.res->Ranks.size(), 50u);
    for (int32_t level : {1, 7, 50})
        EXPECT_EQ(w.res->GetRankSpriteByLevel(level).name, str("icons/", level));
    // Levels outside 1 to 50 must not index the table, so they fall back to the icon of level 1.
    for (int32_t level : {0, 51, -4})
        EXPECT_EQ(w.res->GetRankSpriteByLevel(level).name, "icons/1");

    // The table is broken on purpose: its second entry is a number, its third names another
    // level's icon, and it ends after four.
    Content partial;
    ASSERT_TRUE(partial
                    .loadText(R"({"icons": ["icons/1", 7, "icons/9", "icons/4"]})", "rankIcons.json",
                              GameResources::kRankIconsTable)
                    .ok());
    const auto ranks = GameResources::ranksFrom(partial);
    // The list is filled up to 50 entries whatever the table holds, so that level n stays at index
    // n - 1.
    ASSERT_EQ(ranks.size(), 50u);
    EXPECT_TRUE(ranks[0].rankIco.exists());
    EXPECT_FALSE(ranks[1].rankIco.exists());
    EXPECT_FALSE(ranks[2].rankIco.exists());  // a name that is not level 3's
    EXPECT_TRUE(ranks[3].rankIco.exists());   // an entry that is not text keeps its place
    w.res->Ranks = ranks;
    // Level 3 is in range but its entry has no icon, and the first icon stands in here as well.
    EXPECT_EQ(w.res->GetRankSpriteByLevel(3).name, "icons/1");
    w.res->Ranks.clear();
    // With no entries there is no first icon to fall back on, so an empty one is returned.
    EXPECT_FALSE(w.res->GetRankSpriteByLevel(3).exists());
    EXPECT_FALSE(GameResources::ranksFrom(Content()).front().rankIco.exists());
}

TEST(ShippedLoginScene, HoldsOneResourceHolderAndOneAccountClientAcrossLoads) {
    World world{World::Options{.name = "login", .content = shippedContent()}};
    World::Scope scope(world);
    world.log().setEchoLevel(LogLevel::Off);
    // Login is loaded a second time after Main, so copies it brings again would be counted below
    // if they stayed beside the first ones.
    for (int load = 0; load < 2; ++load) {
        world.scenes().loadScene("Login");
        world.step(kDt);
        world.scenes().loadScene("Main");
        world.step(kDt);
    }
    EXPECT_EQ(world.findObjectsOfType<GameResources>().size(), 1u);
    EXPECT_EQ(world.findObjectsOfType<Authentication>().size(), 1u);
    GameResources* res = GameResources::instance.in(world).get();
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->Ranks.size(), 50u);
    ASSERT_EQ(res->KillSpreeClips.size(), 8u);
    EXPECT_FALSE(res->levelUpClip.empty());
    EXPECT_NE(Authentication::instance.in(world).get(), nullptr);
    // A holder that a map brings along on its own object gives way to the first one.
    world.createObject("MapResources")->AddComponent<GameResources>();
    // The count is taken only after a step has run, and the comparison with res shows that the
    // older holder is the one that stays.
    world.step(kDt);
    EXPECT_EQ(GameResources::instance.in(world).get(), res);
    EXPECT_EQ(world.findObjectsOfType<GameResources>().size(), 1u);
}

TEST(ProfilePanel, ShowsTheAccountsLevelRankIconTotalsAndExperienceBar) {
    KillWorld w;
    w.account().level = 7;
    w.account().experience = 2.5f;
    w.account().kills = 12;
    w.account().deaths = 4;
    GameObject* panel = w.world.createObject("Profile");
    auto text = [&](const char* name) { return w.world.createObject(name)->AddComponent<Text>(); };
    Text *level = text("level"), *rank = text("rank"), *kills = text("kills"), *deaths = text("deaths"),
         *exp = text("exp"), *rooms = text("rooms"), *online = text("online");
    Image* icon = w.world.createObject("icon")->AddComponent<Image>();
    Slider* bar = w.world.createObject("bar")->AddComponent<Slider>();
    // The references below are filled in before any step runs, since Start reads them during the
    // wait.
    Stats* stats = panel->AddComponent<Stats>();
    stats->level = Ref<Text>(level);
    stats->rank = Ref<Text>(rank);
    stats->kills = Ref<Text>(kills);
    stats->deaths = Ref<Text>(deaths);
    stats->experiance = Ref<Text>(exp);
    stats->openRooms = Ref<Text>(rooms);
    stats->playersOnline = Ref<Text>(online);
    stats->rankImage = Ref<Image>(icon);
    stats->experianceBar = Ref<Slider>(bar);
    w.wait(0.1);  // Start fills the panel
    EXPECT_EQ(level->text, "7");
    EXPECT_EQ(rank->text, "Rank: #7");
    EXPECT_EQ(kills->text, "Kills: 12");
    EXPECT_EQ(deaths->text, "Deaths: 4");
    // The text shows the experience inside the level, not the total, which at level 7 would be
    // 31.5 + 2.5 = 34.
    EXPECT_EQ(exp->text, "Experiance: 2.5");
    EXPECT_EQ(icon->sprite, "icons/7");
    // The bar ends at the cost of the current level, 10.5 here, so it has to be scaled anew
    // whenever the level changes.
    EXPECT_FLOAT_EQ(bar->maxValue, 1.5f * 7);
    EXPECT_FLOAT_EQ(bar->value(), 2.5f);
    EXPECT_EQ(rooms->text, "Open rooms: 0");
    EXPECT_EQ(online->text, "Online: 0");
    w.account().kills = 13;
    // No step runs between the change and the check, so the new text comes from this call.
    stats->UpdateExp();
    EXPECT_EQ(kills->text, "Kills: 13");
}

TEST(CharacterChoice, LockedCharactersRefuseAndAChoiceTakenByEitherTeamChangesNothing) {
    World world{World::Options{.name = "select", .content = shippedContent()}};
    World::Scope scope(world);
    world.log().setEchoLevel(LogLevel::Off);
    Feedback* popup = world.createObject("Popup")->AddComponent<Feedback>();
    Authentication::MyAccount.in(world) = Account{};
    // Builds one entry of the selection screen. The prefab name doubles as the value stored in the
    // preferences when the character is chosen.
    auto make = [&](const char* prefab, int team, bool isDefault, int levelReq) {
        GameObject* o = world.createObject(prefab);
        auto* c = o->AddComponent<CharacterSelect>();
        c->characterPrefab = prefab;
        c->characterTeam = team;
        c->isDefault = isDefault;
        c->levelReq = levelReq;
        c->Awake();  // the fields are set after AddComponent ran it
        return c;
    };
    PlayerPrefs& prefs = world.system<PlayerPrefs>();
    CharacterSelect* soldier = make("Soldier", 1, true, 0);
    CharacterSelect* heavy = make("Heavy", 2, false, 5);
    CharacterSelect* scout = make("Scout", 2, true, 0);
    // Awake stores a default character as its team's choice. Heavy belongs to team 2 as well and
    // was made before Scout, but it is not a default and leaves the stored choice alone.
    EXPECT_EQ(prefs.getString(StoredKeys::Team1SelectedCharacter), "Soldier");
    EXPECT_EQ(prefs.getString(StoredKeys::Team2SelectedCharacter), "Scout");
    // The new account is at level 1 and Heavy needs 5, so the popup names the rank and the stored
    // choice stays as it was.
    heavy->Select();
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->message(), "Requirement:\nRank 5");
    EXPECT_EQ(prefs.getString(StoredKeys::Team2SelectedCharacter), "Scout");
    // Soldier is team 1's choice: picking it from team 2's screen does nothing.
    CharacterSelect* soldierForTeam2 = make("Soldier", 2, false, 0);
    soldierForTeam2->Select();
    EXPECT_EQ(prefs.getString(StoredKeys::Team2SelectedCharacter), "Scout");
    // The lock shows below the level; the icon says which one is chosen.
    GameObject* lock = world.createObject("HeavyLock");
    Image* ico = world.createObject("HeavyIco")->AddComponent<Image>();
    heavy->Lock = Ref<GameObject>(lock);
    heavy->Ico = Ref<Image>(ico);
    heavy->selected = "heavy_on";
    heavy->unselected = "heavy_off";
    // FixedUpdate is called directly, so the lock and the icon can be checked at once without
    // running the whole world.
    heavy->FixedUpdate();
    EXPECT_TRUE(lock->activeSelf());
    // Reaching the required level exactly is enough to unlock.
    Authentication::MyAccount.in(world).level = 5;
    heavy->FixedUpdate();
    EXPECT_FALSE(lock->activeSelf());
    // Unlocked is not chosen: Scout is still the stored character of team 2, so the icon stays
    // off.
    EXPECT_EQ(ico->sprite, "heavy_off");
    heavy->Select();
    EXPECT_EQ(prefs.getString(StoredKeys::Team2SelectedCharacter), "Heavy");
    heavy->FixedUpdate();
    EXPECT_EQ(ico->sprite, "heavy_on");
    (void)soldier;
    (void)scout;
}

}  // namespace
}  // namespace sk
