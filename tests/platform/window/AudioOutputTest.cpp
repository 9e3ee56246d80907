// The audio output's mixing on the shipped clips: what the sources play, at their volume and pitch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/window/AudioOutput.h"

namespace sk {
namespace {

double energy(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    // Over [from, min(to, size)), as an iterator range (an index loop up to SIZE_MAX trips GCC's loop
    // analysis at -O3).
    const auto end = s.begin() + static_cast<std::ptrdiff_t>(std::min(to, s.size()));
    const auto begin = s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size()));
    double e = 0;
    for (auto it = begin; it < end; ++it)
        e += static_cast<double>(*it) * *it;
    return e;
}

TEST(AudioOutputTest, EveryWeaponClipOfTheContentHasItsSound) {
    AudioOutput out(Content::defaultDirectory() / "audio");
    for (const char* name : {"m4_fire", "m4_reload", "mp5_fire", "pistol_fire", "shotgun_fire", "sniper_fire",
                             "launcher_fire", "knife_swing", "hit_body", "hit_metal", "hit_knife"}) {
        const ClipSamples* c = out.clip(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_GT(energy(c->samples), 0.1) << name << " is silent";
    }
    EXPECT_EQ(out.clip("no_such_clip"), nullptr);
    EXPECT_EQ(out.clip("../maps/Warehouse"), nullptr) << "a clip name must stay inside the audio folder";
}

TEST(AudioOutputTest, PlayingSourcesAreMixedWithTheirVolumeAndPitch) {
    World w;
    World::Scope scope(w);
    AudioOutput out(Content::defaultDirectory() / "audio");
    auto* src = w.createObject("Gun")->AddComponent<AudioSource>();
    auto& audio = w.system<AudioSystem>();
    const int tenth = AudioOutput::kRate / 10;
    EXPECT_EQ(energy(out.render(audio, tenth)), 0) << "nothing plays yet";

    struct Case {
        float volume, pitch;
    } cases[] = {{1, 1}, {0.5f, 1}, {1, 2}, {0, 1}};
    std::vector<double> loud;
    for (const Case& c : cases) {
        src->Stop();
        src->volume = c.volume;
        src->pitch = c.pitch;
        src->PlayOneShot(AudioClip("m4_fire", 0.3f));
        const auto s = out.render(audio, tenth * 3);
        loud.push_back(energy(s));
        if (c.pitch == 2) {
            // Twice the pitch plays the 0.3 s clip in 0.15 s.
            EXPECT_GT(energy(s, 0, static_cast<size_t>(tenth)), 0);
            EXPECT_EQ(energy(s, static_cast<size_t>(tenth * 1.6)), 0);
        }
    }
    EXPECT_NEAR(loud[1], loud[0] * 0.25, loud[0] * 0.01) << "half the volume is a quarter of the energy";
    EXPECT_EQ(loud[3], 0);
    // Muting silences it, and so does a paused audio system.
    src->volume = 1;
    src->pitch = 1;
    src->mute = true;
    EXPECT_EQ(energy(out.render(audio, tenth)), 0);
    src->mute = false;
    audio.paused = true;
    EXPECT_EQ(energy(out.render(audio, tenth)), 0);
}

// Through a real SDL device: the disk driver writes what the device plays to a file.
TEST(AudioOutputTest, AQueuedShotReachesTheDevice) {
    const auto file =
        std::filesystem::temp_directory_path() / ("skirmish_audio_" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);
    {
        World w;
        World::Scope scope(w);
        auto out = AudioOutput::open(Content::defaultDirectory() / "audio");
        ASSERT_TRUE(out) << out.error();
        auto* src = w.createObject("Gun")->AddComponent<AudioSource>();
        src->PlayOneShot(AudioClip("shotgun_fire", 0.3f));
        (*out)->mix(w.system<AudioSystem>(), 0.25);
        // The device drains the queue on its own thread.
        for (int i = 0; i < 1000 && (*out)->queuedBytes() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ((*out)->queuedBytes(), 0u);
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<float> played;
    float x;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x))
        played.push_back(x);
    std::filesystem::remove(file);
    EXPECT_GE(played.size(), static_cast<size_t>(AudioOutput::kRate / 5));
    EXPECT_GT(energy(played), 1.0) << "the device played silence";
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace sk
