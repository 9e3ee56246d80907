// The popup panel, the prompt line, the notice line and one-shot sounds: durations, replacement, the one
// panel per client, entry points without an instance, volume caps and the removal of sound objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/GameComponents.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/Audio.h"
#include "game/ui/DestroyAfterPlay.h"
#include "game/ui/Feedback.h"
#include "game/ui/IngameFeedback.h"
#include "game/ui/PopupInfoMessage.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"

namespace sk {
namespace {

using test::shippedContent;

using test::kDt;

// Steps a headless world through popups, prompts, notices and one-shot sounds and checks what is
// visible or playing just before and just after each deadline. UiWorld owns the world and its
// scope, and run() turns seconds into whole frames. Tests either load a shipped scene, which
// brings its own components, or attach a single component to a bare object. Calls go in mostly
// through the static entry points, which take the world and find that world's instance. Results
// are read back from the component, the log or the audio system's record of played sounds.
struct UiWorld {
    World world{World::Options{.name = "ui", .content = shippedContent()}};
    World::Scope scope{world};
    UiWorld() { world.log().setEchoLevel(LogLevel::Off); }
    template <class T>
    T* add(const std::string& name) {
        return world.createObject(name)->AddComponent<T>();
    }
    // Seconds become the nearest whole number of kDt steps. Rounding matters because a quotient
    // that lands just under an integer would lose a frame if truncated, and the deadline checks
    // leave little slack.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i)
            world.step(kDt);
    }
    // An object counts only if it has both the SOUND_ prefix and a DestroyAfterPlay component, so
    // other objects in the world do not disturb the totals.
    size_t soundObjects() const {
        size_t n = 0;
        for (auto& o : world.objects())
            if (o->name.rfind("SOUND_", 0) == 0 && !o->GetComponents<DestroyAfterPlay>().empty()) ++n;
        return n;
    }
};

// The first popup would end at 2 s. The second arrives at 1.5 s with one second of its own, so
// still being open at 2.4 s proves the old deadline was dropped, and being closed at 2.6 s proves
// the new one is used.
TEST(FeedbackPopup, TheShippedPanelShowsAMessageForItsSecondsAndANewPopupRestartsTheClock) {
    UiWorld u;
    u.world.scenes().loadScene(SceneNames::Login);
    u.world.step(kDt);
    Feedback* f = Feedback::instance.in(u.world).get();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->FeedbackObj);
    ASSERT_TRUE(f->FeedbackText);
    EXPECT_FALSE(f->FeedbackObj->activeSelf());

    Feedback::ShowPopup(u.world, "first", 2);
    u.run(1.5);
    EXPECT_TRUE(f->FeedbackObj->activeSelf());
    EXPECT_EQ(f->FeedbackText->text, "first");
    Feedback::ShowPopup(u.world, "second", 1);
    u.run(0.9);
    EXPECT_TRUE(f->isOpen());
    EXPECT_EQ(f->FeedbackText->text, "second");
    EXPECT_FALSE(f->FeedbackText->richText);
    u.run(0.2);
    EXPECT_FALSE(f->isOpen());
    EXPECT_FALSE(f->FeedbackObj->activeSelf());

    // Ten seconds are requested and only one frame runs, so the panel can only be hidden by the
    // close call, not by its timer.
    Feedback::ShowPopup(u.world, "closed early", 10);
    Feedback::ClosePopup(u.world);
    u.world.step(kDt);
    EXPECT_FALSE(f->FeedbackObj->activeSelf());
}

TEST(FeedbackPopup, OnePanelSurvivesLoadsAndASecondOneRemovesItself) {
    UiWorld u;
    u.world.scenes().loadScene(SceneNames::Login);
    u.world.step(kDt);
    Feedback* first = Feedback::instance.in(u.world).get();
    ASSERT_NE(first, nullptr);
    // Five seconds is far longer than the frames stepped below, so the message cannot expire
    // before the final check.
    Feedback::ShowPopup(u.world, "kept across the load", 5);
    u.world.scenes().loadScene(SceneNames::Main);
    u.world.step(kDt);
    // Back to the login scene, which brings a panel of its own.
    u.world.scenes().loadScene(SceneNames::Login);
    // The login scene's own panel needs frames to remove itself. The checks then compare identity
    // as well as count: one panel left is not enough, it must be the original with its message
    // intact.
    u.run(0.1);
    EXPECT_EQ(Feedback::instance.in(u.world).get(), first);
    EXPECT_EQ(u.world.findObjectsOfType<Feedback>().size(), 1u);
    EXPECT_EQ(first->message(), "kept across the load");
}

TEST(MatchScreen, TheShippedMapCarriesTheSoundsThePromptAndTheNoticeLine) {
    UiWorld u;
    u.world.scenes().loadScene("Warehouse");
    u.world.step(kDt);
    ASSERT_TRUE(Audio::instance.in(u.world));
    ASSERT_TRUE(IngameFeedback::instance.in(u.world));
    ASSERT_TRUE(PopupInfoMessage::instance.in(u.world));
    // No frame runs between playing and looking up, so the sound object must exist as soon as
    // PlaySound returns. Its path shows that Audio sits on the MatchScreen object.
    Audio::PlaySound(u.world, AudioClip("shot", 0.3f), 1, Vector3{0, 1, 0});
    EXPECT_NE(u.world.find("MatchScreen/SOUND_shot"), nullptr);
    EXPECT_FALSE(u.world.log().contains("no Audio object"));
}

// The popup, prompt and notice put their own text in the log when no instance exists, so each is
// searched for by its message. Audio logs a fixed phrase instead and still plays.
TEST(ServicesWithoutAnInstance, LogInsteadOfFailing) {
    UiWorld u;
    Feedback::ShowPopup(u.world, "no panel", 1);
    Feedback::ClosePopup(u.world);
    IngameFeedback::Show(u.world, "no prompt", 1);
    PopupInfoMessage::Show(u.world, "no notice", Color{1, 0, 0, 1});
    Audio::PlaySound(u.world, AudioClip("shot", 0.5f), 1, Vector3{1, 2, 3});
    u.world.step(kDt);
    EXPECT_TRUE(u.world.log().contains("no panel"));
    EXPECT_TRUE(u.world.log().contains("no prompt"));
    EXPECT_TRUE(u.world.log().contains("no notice"));
    EXPECT_TRUE(u.world.log().contains("no Audio object"));
    // The sound still plays, at the capped volume.
    ASSERT_EQ(u.world.system<AudioSystem>().countPlayed("shot"), 1u);
    // Volume 1 was requested, so 0.5 shows that the default cap applies even with no Audio
    // component to read it from.
    EXPECT_EQ(u.world.system<AudioSystem>().played().back().volume, 0.5f);
}

// The 0.9 s and 1.1 s checks bracket the one-second duration. The second half goes through the
// static Show, which must reach this same prompt, and closes it well before its second is up.
TEST(IngamePrompt, ShowsForItsSecondsAndCloseEndsItAtTheNextFrame) {
    UiWorld u;
    auto* prompt = u.add<IngameFeedback>("Prompt");
    u.world.step(kDt);
    prompt->ShowFeedback("[E] To Enter", 1);
    EXPECT_TRUE(prompt->IsOpened);
    u.run(0.9);
    EXPECT_TRUE(prompt->IsOpened);
    EXPECT_EQ(prompt->msg, "[E] To Enter");
    u.run(0.2);
    EXPECT_FALSE(prompt->IsOpened);
    EXPECT_EQ(prompt->timer, 0);

    IngameFeedback::Show(u.world, "Your other Vehicle is still active!", 1);
    EXPECT_TRUE(prompt->IsOpened);
    prompt->CloseFeedback();
    u.world.step(kDt);
    EXPECT_FALSE(prompt->IsOpened);
}

// The checks fall at 0.4 s and 0.6 s, either side of the half second. Show takes no duration, so
// the limit belongs to the component.
TEST(NoticeLine, ClearsAfterHalfASecond) {
    UiWorld u;
    auto* notice = u.add<PopupInfoMessage>("Notice");
    u.world.step(kDt);
    PopupInfoMessage::Show(u.world, "+1 exp", Color{0, 1, 0, 1});
    u.run(0.4);
    EXPECT_EQ(notice->message, "+1 exp");
    EXPECT_EQ(notice->color.y, 1);
    u.run(0.2);
    EXPECT_EQ(notice->message, "");
}

TEST(OneShotSounds, VolumeIsClampedToTheCapOnlyInTheCappedForm) {
    UiWorld u;
    auto* audio = u.add<Audio>("Audio");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row gives the requested volume and the result with and without the default cap of 0.5.
    // Negative and not-a-number volumes become 0 in both forms, so the uncapped form still rejects
    // bad input.
    struct Case {
        float volume, capped, uncapped;
    } cases[] = {{1, 0.5f, 1}, {0.3f, 0.3f, 0.3f}, {-1, 0, 0}, {nan, 0, 0}};
    for (const Case& c : cases) {
        Audio::PlaySound(u.world, AudioClip("capped", 1), c.volume, Vector3{0, 0, 0});
        // The trailing true selects the uncapped form. The 1 given to AudioClip is its length in
        // seconds, not a volume.
        Audio::PlaySound(u.world, AudioClip("free", 1), c.volume, Vector3{0, 0, 0}, true);
        const auto& played = u.world.system<AudioSystem>().played();
        ASSERT_GE(played.size(), 2u);
        // The record keeps growing across rows, so the pair just played is found from the end:
        // capped second to last, uncapped last.
        EXPECT_EQ(played[played.size() - 2].volume, c.capped) << c.volume;
        EXPECT_EQ(played.back().volume, c.uncapped) << c.volume;
    }
    // The cap is read at the time of each call, so lowering it affects the next sound: a request
    // of 1 now plays at 0.2.
    audio->MaxAudioVolume = 0.2f;
    Audio::PlaySound(u.world, AudioClip("capped", 1), 1, Vector3{0, 0, 0});
    EXPECT_EQ(u.world.system<AudioSystem>().played().back().volume, 0.2f);
}

TEST(OneShotSounds, TheObjectIsAChildOfAudioAndGoesATenthOfASecondBeforeTheEnd) {
    UiWorld u;
    auto* audio = u.add<Audio>("Audio");
    Audio::PlaySound(u.world, AudioClip("explosion", 1.0f), 1, Vector3{4, 0, 2});
    GameObject* sound = u.world.find("Audio/SOUND_explosion");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->parentObject(), audio->gameObject());
    EXPECT_EQ(sound->transform()->position(), Vector3(4, 0, 2));
    // A Ref turns false once its object is destroyed, whereas the raw pointer would dangle. The
    // 1.0 s clip should lose its object at 0.9 s, so it is checked at 0.86 s and 0.92 s.
    Ref<GameObject> ref(sound);
    u.run(0.86);
    EXPECT_TRUE(ref);
    u.run(0.06);
    EXPECT_FALSE(ref);
}

TEST(OneShotSounds, ALongFrameThatCarriesTheSourcePastItsEndStillRemovesTheObject) {
    UiWorld u;
    u.add<Audio>("Audio");
    u.world.step(kDt);
    Audio::PlaySound(u.world, AudioClip("click", 0.5f), 1, Vector3{0, 0, 0});
    Ref<GameObject> ref(u.world.find("Audio/SOUND_click"));
    ASSERT_TRUE(ref);
    u.world.step(2.0f);  // a hitch: the clip ends inside the frame and the source rewinds
    u.world.step(kDt);
    u.world.step(kDt);
    EXPECT_FALSE(ref);
    EXPECT_EQ(u.soundObjects(), 0u);
}

// Ten minutes of twelve weapons firing: shots, hits and reloads of different lengths, with a hitch now
// and then. The live sound objects stay within what the longest clip can overlap.
TEST(OneShotSounds, TenMinutesOfTwelveFiringPlayersKeepTheLiveSoundObjectsBounded) {
    // At 0.05 s a frame this is 12000 frames. Half of the twelve players fire in each one, and the
    // three clips share those six sounds evenly, two apiece.
    UiWorld u;
    u.add<Audio>("Audio");
    const AudioClip clips[] = {AudioClip("shot", 0.4f), AudioClip("hit", 0.15f), AudioClip("reload", 1.6f)};
    constexpr float kDtSoak = 0.05f;
    constexpr int kFrames = static_cast<int>(600 / kDtSoak);
    size_t most = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int player = 0; player < 12; ++player)
            if ((frame + player) % 2 == 0)
                Audio::PlaySound(u.world, clips[static_cast<size_t>(frame + player) % 3], 1,
                                 Vector3{float(player), 0, 0});
        // Frames 0, 997, 1994 and so on last 1.5 s, longer than the shot and hit clips but shorter
        // than the reload, so some sources end inside the frame and others survive it.
        u.world.step(frame % 997 == 0 ? 1.5f : kDtSoak);
        // Counting walks every object in the world, so the peak is sampled on every fifth frame.
        if (frame % 5 == 0) most = std::max(most, u.soundObjects());
    }
    // 6 sounds a frame, each living at most 1.6 s (32 frames) plus a frame or two.
    EXPECT_LE(most, 6u * 34u);
    // Two seconds outlast the longest clip, 1.6 s, so anything still counted afterwards has
    // leaked.
    u.run(2);
    EXPECT_EQ(u.soundObjects(), 0u);
}

}  // namespace
}  // namespace sk
