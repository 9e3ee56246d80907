// Headless audio: playing time at a fixed dt, ends and loops, pitch and time scale, one-shots, clip
// lengths from content, sources and listeners, and the record of started sounds.
#include <gtest/gtest.h>

#include "platform/audio/AudioComponents.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {
namespace {

// Builds the emitter that most of these tests play: a fresh object in the given world with one
// AudioSource whose clip is already set. A clip is written as a name and a length in seconds, so
// such tests need no clip table. The returned pointer is only used while its World is in scope.
AudioSource* makeSource(World& w, const char* name, AudioClip clip) {
    auto* s = w.createObject(name)->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    return s;
}

TEST(AudioTiming, APlayedClipKeepsTimeFrameByFrameAndEndsAtItsLength) {
    World w;
    AudioSource* s = makeSource(w, "Emitter", {"reload", 0.5f});
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0);
    // 24 steps of 0.02 s make 0.48 s, one step short of the 0.5 s clip, so it must still be
    // playing on each of them.
    for (int i = 1; i <= 24; ++i) {
        w.step(0.02f);
        ASSERT_TRUE(s->isPlaying()) << "frame " << i;
        EXPECT_NEAR(s->time(), 0.02f * i, 1e-6f);
    }
    w.step(0.02f);  // 0.5 s: the end
    // Twenty-five added 0.02f steps need not sum to exactly 0.5f, yet the clip has to count as
    // over on this very frame. The time then goes back to 0 instead of resting at the length.
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0);
}

TEST(AudioTiming, LoopsWrapAndPlayRestartsFromTheBeginning) {
    World w;
    AudioSource* s = makeSource(w, "Engine", {"engine", 0.3f});
    s->loop = true;
    s->Play();
    for (int i = 0; i < 20; ++i)
        w.step(0.02f);  // 0.4 s
    EXPECT_TRUE(s->isPlaying());
    // 0.4 s into a 0.3 s loop leaves 0.1 s: the wrap keeps the remainder and does not reset to 0.
    EXPECT_NEAR(s->time(), 0.1f, 1e-5f);
    s->Play();
    EXPECT_FLOAT_EQ(s->time(), 0);
    s->Stop();
    // Stepping after Stop shows that a looping source does not start itself again.
    w.step(0.02f);
    EXPECT_FALSE(s->isPlaying());
}

TEST(AudioTiming, PitchScalesPlaybackAndTheTimeScaleDoesNot) {
    struct Case {
        float pitch, timeScale, afterHalfSecond;
        bool playing;
    };
    // The run is 25 steps of 0.02 s, or 0.5 s, and the expected clip time is that times pitch.
    // Pitch 2 would reach 1.0 s, past the 0.8 s clip, so it has ended and reads 0. In the last row
    // 0.5 x 0.2 gives 0.1; a time scale that also counted would give 0.02.
    const Case cases[] = {{1, 1, 0.5f, true},
                          {0.5f, 1, 0.25f, true},
                          {2, 1, 0, false},
                          {1, 0.2f, 0.5f, true},
                          {0.2f, 0.2f, 0.1f, true}};
    for (const auto& c : cases) {
        World w;
        w.time().timeScale = c.timeScale;
        AudioSource* s = makeSource(w, "Step", {"step", 0.8f});
        s->pitch = c.pitch;
        s->Play();
        for (int i = 0; i < 25; ++i)
            w.step(0.02f);
        EXPECT_EQ(s->isPlaying(), c.playing) << c.pitch << " " << c.timeScale;
        EXPECT_NEAR(s->time(), c.afterHalfSecond, 1e-5f) << c.pitch << " " << c.timeScale;
    }
}

TEST(AudioTiming, PauseHoldsTheTimeAndTheListenersPauseHoldsEverySource) {
    World w;
    AudioSource* s = makeSource(w, "Music", {"theme", 10});
    s->Play();
    w.step(0.1f);
    s->Pause();
    w.step(0.1f);
    EXPECT_NEAR(s->time(), 0.1f, 1e-6f);
    EXPECT_FALSE(s->isPlaying());
    // UnPause carries on from the held 0.1 s, where Play would start over at 0.
    s->UnPause();
    w.step(0.1f);
    EXPECT_NEAR(s->time(), 0.2f, 1e-6f);
    AudioSystem& audio = w.system<AudioSystem>();
    // This pause sits on the system, so lifting it lets the source go on without any call on the
    // source itself.
    audio.setPaused(true);
    w.step(0.1f);
    EXPECT_NEAR(s->time(), 0.2f, 1e-6f);
    audio.setPaused(false);
    w.step(0.1f);
    EXPECT_NEAR(s->time(), 0.3f, 1e-6f);
    // Master volume is clamped to 0..1, so 3 becomes 1 and -1 becomes 0.
    audio.setMasterVolume(3);
    EXPECT_FLOAT_EQ(audio.masterVolume, 1);
    audio.setMasterVolume(-1);
    EXPECT_FLOAT_EQ(audio.masterVolume, 0);
}

TEST(AudioOneShots, OneShotsPlayOverTheClipAndAreRecordedWithTheirVolume) {
    World w;
    AudioSource* s = makeSource(w, "Weapon", {"fire", 0.2f});
    s->volume = 0.5f;
    s->transform()->setPosition({1, 2, 3});
    s->Play();
    // The second argument multiplies the source's volume: 0.5 x 0.5 is the 0.25 found in the
    // record below.
    s->PlayOneShot({"shell", 0.1f}, 0.5f);
    s->PlayOneShot({"shell", 0.1f});
    // The main clip is sounding too but is not part of this count.
    EXPECT_EQ(s->playingOneShots(), 2);
    for (int i = 0; i < 5; ++i)
        w.step(0.02f);
    EXPECT_EQ(s->playingOneShots(), 0);
    EXPECT_TRUE(s->isPlaying());
    const AudioSystem& audio = w.system<AudioSystem>();
    // The record keeps sounds that have already ended, here both shells. The assert guards the
    // index used below.
    ASSERT_EQ(audio.played().size(), 3u);
    EXPECT_EQ(audio.countPlayed("shell"), 2u);
    // Entry 0 is the clip started by Play, so the first one-shot is entry 1.
    const PlayedSound& first = audio.played()[1];
    EXPECT_TRUE(first.oneShot);
    EXPECT_FLOAT_EQ(first.volume, 0.25f);
    EXPECT_EQ(first.position, Vector3(1, 2, 3));
    EXPECT_EQ(first.object, "Weapon");
}

TEST(AudioClips, LengthsComeFromTheClipTableAndUnknownClipsEndAtOnce) {
    auto content = std::make_shared<Content>();
    // Component types have to be registered before a template that uses them is loaded.
    registerAudioComponents(content->registry());
    // The last argument is the key the table is stored under. The template below names its clip
    // without a length, so the 2.5 s can only come from here.
    ASSERT_TRUE(content->loadText(R"({"win": 2.5, "lose": 1.0})", "audio/clips.json", "audio/clips").ok());
    ASSERT_TRUE(content
                    ->loadText(R"({"template": "Sound", "root": {"components": [
                      {"type": "AudioSource", "clip": "win", "volume": 0.4, "pitch": 1.5, "loop": false}]}})",
                               "sound.json")
                    .ok());
    World w({.name = "w", .seed = 1, .content = content});
    w.log().setEchoLevel(LogLevel::Off);
    GameObject* o = w.instantiate("Sound");
    auto* s = o->GetComponent<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip.name, "win");
    EXPECT_FLOAT_EQ(s->volume, 0.4f);
    EXPECT_FLOAT_EQ(w.system<AudioSystem>().lengthOf(s->clip), 2.5f);
    s->Play();
    for (int i = 0; i < 83; ++i)
        w.step(0.02f);  // 1.66 s of sound at pitch 1.5 = 2.49 s of clip
    EXPECT_TRUE(s->isPlaying());
    // The 84th step brings the clip to 1.68 x 1.5 = 2.52 s, past its 2.5 s.
    w.step(0.02f);
    EXPECT_FALSE(s->isPlaying());

    s->clip = AudioClip("missing");
    s->Play();
    // The second Play shows that the warning is logged once for the clip, not once for each
    // attempt.
    s->Play();
    w.step(0.02f);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(w.log().count("clip \"missing\" is not known", LogLevel::Warning), 1u);
}

TEST(AudioClips, WrongClipDataNamesTheField) {
    const char* cases[] = {
        R"({"type": "AudioSource", "clip": 5})",
        R"({"type": "AudioSource", "clip": {"name": "x", "length": -1}})",
        R"({"type": "AudioSource", "volume": "loud"})",
    };
    for (const char* c : cases) {
        Content content;
        registerAudioComponents(content.registry());
        // Each case is a single component object; the text around it opens and closes the
        // components list, the root and the template.
        Status s = content.loadText(std::string(R"({"template": "T", "root": {"components": [)") + c + "]}}",
                                    "t.json");
        ASSERT_FALSE(s.ok()) << c;
        EXPECT_NE(s.error().find("t.json"), std::string::npos) << s.error();
    }
}

TEST(AudioSources, TheWorldListsItsSourcesAndDisabledOnesStopAndRefuseToPlay) {
    World w;
    w.log().setEchoLevel(LogLevel::Off);
    AudioSource* a = makeSource(w, "A", {"a", 1});
    AudioSource* b = makeSource(w, "B", {"b", 1});
    b->playOnAwake = true;
    b->gameObject()->SetActive(false);
    // Both sources are listed although B's object is inactive.
    EXPECT_EQ(w.system<AudioSystem>().sources().size(), 2u);
    a->Play();
    w.step(0.1f);
    a->gameObject()->SetActive(false);
    // Deactivating stops the sound at once, with no step in between.
    EXPECT_FALSE(a->isPlaying());
    a->Play();
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(w.log().contains("cannot play while disabled", LogLevel::Warning));
    b->gameObject()->SetActive(true);  // plays on becoming active
    EXPECT_TRUE(b->isPlaying());
    w.destroy(b->gameObject());
    // The list is read only after a step, so the test does not depend on destroy removing the
    // source immediately.
    w.step(0.02f);
    EXPECT_EQ(w.system<AudioSystem>().sources().size(), 1u);
    auto* listener = w.createObject("Camera")->AddComponent<AudioListener>();
    EXPECT_EQ(w.system<AudioSystem>().listener(), listener);
}

}  // namespace
}  // namespace sk
