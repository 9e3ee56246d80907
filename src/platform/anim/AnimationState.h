// AnimationState: one clip of an animation player, with its own speed, wrap mode, layer, weight, time,
// enabled flag and mixing transforms (the bone subtrees it is restricted to).
#pragma once

#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/core/Ref.h"

namespace sk {

class Transform;

class AnimationState {
public:
    AnimationState(AnimationClip clip, std::string name) : clip_(std::move(clip)), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // For a queued copy, the name of the state it copies; otherwise its own name.
    const std::string& baseName() const { return base_.empty() ? name_ : base_; }
    const AnimationClip& clip() const { return clip_; }
    float length() const { return clip_.length; }

    float speed = 1;
    WrapMode wrapMode = WrapMode::Default;
    int layer = 0;
    float weight = 0;
    bool enabled = false;

    // Seconds into the clip; for looping modes it keeps counting past the length.
    float time() const { return static_cast<float>(time_); }
    void setTime(float t) { time_ = t; }
    float normalizedTime() const { return clip_.length > 0 ? static_cast<float>(time_ / clip_.length) : 0.f; }
    void setNormalizedTime(float t) { time_ = static_cast<double>(t) * clip_.length; }
    // Where in the clip the pose is taken from, after wrapping (0..length).
    float sampleTime() const;

    // Restricts the clip to `bone` (and, when recursive, everything below it).
    void AddMixingTransform(Transform* bone, bool recursive = true);
    void RemoveMixingTransform(Transform* bone);
    bool restricted() const { return !mixing_.empty(); }
    // The clip moves this bone (always true without mixing transforms).
    bool affects(const Transform* bone) const;

    bool isQueuedClone() const { return queuedClone_; }

private:
    friend class Animation;
    AnimationClip clip_;
    std::string name_;
    std::string base_;
    double time_ = 0;
    float targetWeight_ = 1;
    float fadeRate_ = 0;  // weight per second toward targetWeight_ (0: no fade)
    bool stopWhenFaded_ = false;
    bool queuedClone_ = false;
    struct Mix {
        Ref<Transform> bone;
        bool recursive;
    };
    std::vector<Mix> mixing_;
};

}  // namespace sk
