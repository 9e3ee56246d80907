// Animation: the animation player of an object. Clips are addressed by name; Play, CrossFade and the
// queued forms start them, Stop and Rewind end or restart them. Headless, evaluation tells which clips
// play, at what time and with what weight; time advances with the world's scaled frame time at the
// start of each frame, so a clip started in Update reads k × dt after k more frames.
// Bones: the whole subtree of the object named by "skeleton". Their local poses when the player wakes
// are the rest pose; at the start of every frame each bone gets the pose of the clips that key it, and
// every bone no playing clip keys gets its rest pose back, so that whatever bent a bone in the last
// frame (the head look, after the animation) starts from the same pose again and never piles up.
// Template data: {"clips": [{"name", "length", "wrapMode", "pose"}] or a data table name, "clip":
// default clip, "playAutomatically", "wrapMode", "skeleton": path below this object}.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationState.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {

enum class PlayMode { StopSameLayer, StopAll };
enum class QueueMode { CompleteOthers, PlayNow };

class Animation : public Component {
public:
    SK_COMPONENT(Animation)

    Animation() = default;
    Animation(const Animation& o);

    std::string clip;      // the default clip, played at start with playAutomatically
    std::string skeleton;  // path below this object of the skeleton's root; "" for no bones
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

    // The bones, parents before their children (the skeleton's root first).
    std::vector<Transform*> bones() const;
    // Takes the bones' present local poses as the rest pose.
    void SetRestPose();
    // A playing clip keys this bone.
    bool driven(const Transform* bone) const;
    // Writes this frame's pose (the world's animation service calls this after advance).
    void applyPose();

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
    void findBones();
    const Quaternion* keyOf(const AnimationState& s, const std::string& bone) const;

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
    struct Bone {
        Ref<Transform> transform;
        std::string path;  // below the skeleton's root ("" for the root itself)
        Vector3 restPosition{0, 0, 0};
        Quaternion restRotation{1, 0, 0, 0};
    };
    std::vector<Bone> bones_;
};

}  // namespace sk
