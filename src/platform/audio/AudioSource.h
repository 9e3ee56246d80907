// AudioSource: plays clips on an object. Headless it keeps time exactly as playback would: its playing
// time advances by the frame's unscaled duration times the pitch, a clip ends (or loops) at its length.
#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class AudioSource : public Component {
public:
    SK_COMPONENT(AudioSource)

    AudioClip clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    AudioSource() = default;
    AudioSource(const AudioSource& o);

    // Plays `clip` from the start (restarting it if it plays already).
    void Play();
    // Plays a clip over whatever plays, at volume × volumeScale; it cannot be stopped alone.
    void PlayOneShot(const AudioClip& clip, float volumeScale = 1);
    void Stop();
    void Pause();
    void UnPause();
    // The main clip plays (one-shots do not count).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Seconds into the main clip.
    float time() const { return static_cast<float>(time_); }
    void setTime(float t);
    int playingOneShots() const { return static_cast<int>(oneShots_.size()); }
    // What sounds now, for an audio output: the main clip while it plays, then every one-shot, each
    // with its time into the clip and its volume scale.
    struct Sounding {
        const AudioClip* clip = nullptr;
        double time = 0;
        float volumeScale = 1;
    };
    std::vector<Sounding> sounding() const;
    // The length of `clip` in seconds (from the clip table when the clip names only itself).
    float clipLength();

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;
    // Advances playback by `seconds` of real time.
    void advance(double seconds);

    bool playing_ = false;
    bool paused_ = false;
    double time_ = 0;
    struct Voice {
        AudioClip clip;
        double time = 0;
        float volumeScale = 1;
    };
    std::vector<Voice> oneShots_;
};

}  // namespace sk
