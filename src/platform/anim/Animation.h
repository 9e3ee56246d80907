// Animation: the animation player of an object. Clips are addressed by name; Play, CrossFade and the
// queued forms start them, Stop and Rewind end or restart them. Headless, evaluation tells which clips
// play, at what time and with what weight; time advances with the world's scaled frame time at the
// start of each frame, so a clip started in Update reads k × dt after k more frames.
// Template data: {"clips": [{"name", "length", "wrapMode"}] or a data table name, "clip": default
// clip, "playAutomatically", "wrapMode"}.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationState.h"
#include "platform/core/Component.h"

namespace sk {

enum class PlayMode { StopSameLayer, StopAll };
enum class QueueMode { CompleteOthers, PlayNow };

class Animation : public Component {
public:
    SK_COMPONENT(Animation)

    Animation() = default;
    Animation(const Animation& o);

    std::string clip;  // the default clip, played at start with playAutomatically
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;  // for states whose clip leaves it open

    void AddClip(const AnimationClip& clip, const std::string& name = {});
    void RemoveClip(const std::string& name);
    int GetClipCount() const { return static_cast<int>(states_.size()); }
    // The state of a clip, or null (the original, not its queued copies).
    AnimationState* state(const std::string& name);
    AnimationState* operator[](const std::string& name) { return state(name); }
    std::vector<AnimationState*> states();

    // Plays the default clip / a clip at full weight, stopping the others of its layer (or all).
    // A clip already playing continues from where it is. False (and a warning) for an unknown name.
    bool Play(PlayMode mode = PlayMode::StopSameLayer);
    bool Play(const std::string& name, PlayMode mode = PlayMode::StopSameLayer);
    // Fades the clip in over fadeLength seconds while the others of its layer (or all) fade out and stop.
    void CrossFade(const std::string& name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    // Fades the clip toward a weight without touching the others.
    void Blend(const std::string& name, float targetWeight = 1, float fadeLength = 0.3f);
    // Plays a copy of the clip once the others of its layer have finished (CompleteOthers) or now.
    AnimationState* PlayQueued(const std::string& name, QueueMode queue = QueueMode::CompleteOthers,
                               PlayMode mode = PlayMode::StopSameLayer);
    // The same with a cross-fade that starts fadeLength seconds before the others finish.
    AnimationState* CrossFadeQueued(const std::string& name, float fadeLength = 0.3f,
                                    QueueMode queue = QueueMode::CompleteOthers,
                                    PlayMode mode = PlayMode::StopSameLayer);
    // Stopping rewinds. Stop() also drops the queue.
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    // The clip (or a queued copy of it) is playing.
    bool IsPlaying(const std::string& name) const;
    bool isPlaying() const;

    // The share of the final pose a clip has after layering: higher layers take their weight first,
    // lower layers get what remains. With a bone, only clips that move that bone take part.
    float blendWeight(const std::string& name, const Transform* bone = nullptr) const;
    // Names of the playing clips (queued copies by their clip's name), in state order.
    std::vector<std::string> playing() const;
    size_t queued() const { return queue_.size(); }

    // Moves time forward by dt seconds (the world's animation service calls this every frame).
    void advance(double dt);

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    AnimationState* find(const std::string& name) const;
    AnimationState* require(const std::string& name);
    void stopState(AnimationState& s);
    void stopOthers(const AnimationState& keep, PlayMode mode, bool fade, float fadeLength);
    AnimationState* makeClone(const AnimationState& of);
    void startQueued();
    struct Queued;
    void start(const Queued& q);
    void loadClips();

    std::vector<std::unique_ptr<AnimationState>> states_;
    struct Queued {
        AnimationState* state;
        float fadeLength;
        PlayMode mode;
    };
    std::deque<Queued> queue_;
    std::vector<AnimationClip> authored_;
    std::string clipTable_;
    bool loaded_ = false;
    std::vector<std::string> warned_;
};

}  // namespace sk
