// AudioOutput: the world's sound through SDL. Every frame it mixes what the AudioSystem's sources
// play (main clips and one-shots, with their volume and pitch, from content/audio/<clip>.wav) for the
// frame's length and queues it to the device; playback positions come from the sources themselves,
// so the sound stays where the game thinks it is. Without a sound device it stays silent.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace sk {

class AudioSystem;

// A clip as mono float samples at the output rate.
struct ClipSamples {
    std::vector<float> samples;
};

class AudioOutput {
public:
    static constexpr int kRate = 44100;

    // Opens the default device; the reason when there is none.
    static Result<std::unique_ptr<AudioOutput>> open(std::filesystem::path clips);
    ~AudioOutput();

    // Mixes `seconds` of what `audio`'s sources play and queues it.
    void mix(AudioSystem& audio, double seconds);
    // Bytes queued and not yet played.
    size_t queuedBytes() const;
    // The mixing itself, without a device (tests): `frames` mono samples.
    std::vector<float> render(AudioSystem& audio, int frames);

    // The clip's samples, loaded on first use; null when content/audio has no such WAV.
    const ClipSamples* clip(const std::string& name);
    const std::set<std::string>& missingClips() const { return missing_; }

    explicit AudioOutput(std::filesystem::path clips);

private:
    std::filesystem::path dir_;
    unsigned device_ = 0;
    double carry_ = 0;
    std::map<std::string, ClipSamples> clips_;
    std::set<std::string> missing_;
};

// Reads a WAV file into mono float samples at `rate`.
Result<ClipSamples> loadWav(const std::string& path, int rate);

}  // namespace sk
