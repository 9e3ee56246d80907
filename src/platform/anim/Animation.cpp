// The animation player: playing, cross-fading, queueing and layering named clips, in headless time.
#include "platform/anim/Animation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/anim/AnimationSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"

namespace sk {

namespace {
// Keeps a set of named clip states, moves their times and weights forward, and turns the weighted
// result into bone rotations. Clips come from the component's own list and from a content table,
// and are loaded once, on first need. Play, CrossFade and Blend only set weights, targets and fade
// rates; advance carries them out, then starts whatever the queue allows. Queued plays run on
// clones, which states_ owns and queue_ points to, so a clone must leave the queue before it is
// erased. applyPose writes the bones found by findBones, starting from their rest pose.
const char* kCloneSuffix = " - Queued Clone";

// Reads [{"name", "length", "wrapMode"}, ...]; errors name the place.
void parseClips(const nlohmann::json& list, const std::string& where, std::vector<AnimationClip>& out,
                std::vector<std::string>& errors) {
    if (!list.is_array()) {
        errors.push_back(where + ": expected a list of clips");
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        std::string at = str(where, "[", i, "]");
        if (!c.is_object() || !c.contains("name") || !c["name"].is_string() ||
            c["name"].get<std::string>().empty()) {
            errors.push_back(at + ": a clip needs a \"name\"");
            continue;
        }
        AnimationClip clip;
        clip.name = c["name"].get<std::string>();
        // Written as a negated comparison so that anything not plainly 0 or more is turned away. A
        // length of 0 is allowed.
        if (!c.contains("length") || !c["length"].is_number() || !(c["length"].get<float>() >= 0)) {
            errors.push_back(at + ".length: expected a number of seconds, 0 or more");
            continue;
        }
        clip.length = c["length"].get<float>();
        if (c.contains("pose")) {
            const auto& pose = c["pose"];
            bool ok = pose.is_object();
            // When pose isn't an object the loop starts at its end and does nothing, leaving ok
            // false for the error below. A single bad bone drops the whole clip.
            for (auto it = ok ? pose.begin() : pose.end(); ok && it != pose.end(); ++it) {
                const auto& e = it.value();
                if (it.key().empty() || !e.is_array() || e.size() != 3 || !e[0].is_number() ||
                    !e[1].is_number() || !e[2].is_number()) {
                    ok = false;
                    break;
                }
                const Vector3 euler{e[0].get<float>(), e[1].get<float>(), e[2].get<float>()};
                // Tested after the conversion, since a valid JSON number such as 1e300 is too
                // large for a float and becomes infinite.
                if (!std::isfinite(euler.x) || !std::isfinite(euler.y) || !std::isfinite(euler.z)) {
                    ok = false;
                    break;
                }
                clip.pose.push_back({it.key(), Quat::Euler(euler)});
            }
            if (!ok) {
                errors.push_back(at + ".pose: expected {\"bone/path\": [x, y, z] in degrees, ...}");
                continue;
            }
        }
        if (c.contains("wrapMode")) {
            if (!c["wrapMode"].is_string() ||
                !parseWrapMode(c["wrapMode"].get<std::string>(), clip.wrapMode)) {
                errors.push_back(at + ".wrapMode: expected Default, Once, Loop, PingPong or ClampForever");
                continue;
            }
        }
        out.push_back(clip);
    }
}

// ClampForever belongs here because, like the repeating modes, it never ends by itself. Such a
// state runs until something stops it, and holds back queued clips meanwhile.
bool isLooping(WrapMode m) {
    return m == WrapMode::Loop || m == WrapMode::PingPong || m == WrapMode::ClampForever;
}
}  // namespace

Animation::Animation(const Animation& o)
    : Component(o),
      clip(o.clip),
      skeleton(o.skeleton),
      playAutomatically(o.playAutomatically),
      wrapMode(o.wrapMode),
      authored_(o.authored_),
      clipTable_(o.clipTable_) {
    // The copy gets the same clips and settings; what was playing, and bone restrictions that
    // point into the original's tree, are not copied.
    for (const auto& s : o.states_) {
        // Clones belong to the original's queue, which isn't copied.
        if (s->queuedClone_) continue;
        auto copy = std::make_unique<AnimationState>(s->clip_, s->name_);
        copy->speed = s->speed;
        copy->wrapMode = s->wrapMode;
        copy->layer = s->layer;
        states_.push_back(std::move(copy));
    }
    // A copy of a loaded player has its states already and must not load again; a copy of one not
    // yet loaded does its own loading from the authored list and table.
    loaded_ = o.loaded_;
}

void Animation::Deserialize(Fields& f) {
    if (f.has("clips")) {
        const auto& c = f.json()["clips"];
        if (c.is_string()) {
            clipTable_ = c.get<std::string>();
        } else {
            std::vector<std::string> errors;
            authored_.clear();
            parseClips(c, "clips", authored_, errors);
            for (auto& e : errors)
                f.error("clips", e);
        }
    }
    f.get("clip", clip);
    f.get("skeleton", skeleton);
    f.get("playAutomatically", playAutomatically);
    if (f.has("wrapMode")) {
        std::string w;
        if (f.get("wrapMode", w) && !parseWrapMode(w, wrapMode))
            f.error("wrapMode", "expected Default, Once, Loop, PingPong or ClampForever");
    }
}

// The flag goes up first, so a missing table is reported once. Authored clips stand ahead of the
// table's.
void Animation::loadClips() {
    if (loaded_) return;
    loaded_ = true;
    std::vector<AnimationClip> clips = authored_;
    if (!clipTable_.empty()) {
        const auto* table = world().content().data(clipTable_);
        if (!table) {
            log().error(str("Animation on \"", gameObject()->name, "\": no clip table \"", clipTable_, "\""));
        } else {
            std::vector<std::string> errors;
            parseClips(*table, clipTable_, clips, errors);
            for (auto& e : errors)
                log().error("Animation: " + e);
        }
    }
    // The first clip of a name wins, and one already added from code beats both sources. Without
    // the test AddClip would replace the earlier clip with the later one.
    for (const auto& c : clips)
        if (!find(c.name)) AddClip(c);
}

void Animation::Awake() {
    world().system<AnimationSystem>().add(this);
    loadClips();
    findBones();
}

// Paths are relative to the skeleton root, whose own path is empty: its child Arm is "Arm" and the
// hand below it "Arm/Hand". The keys of a clip's pose are matched against these strings. The rest
// pose is whatever the bones hold at this moment.
void Animation::findBones() {
    bones_.clear();
    if (skeleton.empty()) return;
    Transform* root = transform()->Find(skeleton);
    if (!root) {
        log().error(str("Animation on \"", gameObject()->name, "\": no skeleton \"", skeleton, "\""));
        return;
    }
    // Parents first, so a pose written in this order is whole once the walk ends.
    std::vector<std::pair<Transform*, std::string>> open{{root, ""}};
    while (!open.empty()) {
        auto [t, path] = open.back();
        open.pop_back();
        bones_.push_back({t, path, t->localPosition, t->localRotation});
        const auto& children = t->children();
        // Pushed in reverse because the list is a stack: the first child is then popped first and
        // the bones keep the hierarchy's order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            open.emplace_back(
                *it, path.empty() ? (*it)->gameObject()->name : path + "/" + (*it)->gameObject()->name);
    }
}

std::vector<Transform*> Animation::bones() const {
    std::vector<Transform*> out;
    for (const auto& b : bones_)
        if (Transform* t = b.transform.get()) out.push_back(t);
    return out;
}

// Whatever the bones hold at the call becomes the pose that clips fade from and back to, including
// a rotation that applyPose has just written.
void Animation::SetRestPose() {
    for (auto& b : bones_)
        if (const Transform* t = b.transform.get()) {
            b.restPosition = t->localPosition;
            b.restRotation = t->localRotation;
        }
}

const Quaternion* Animation::keyOf(const AnimationState& s, const std::string& bone) const {
    for (const auto& k : s.clip_.pose)
        if (k.bone == bone) return &k.rotation;
    return nullptr;
}

// True only if a running state with some weight has a key for this very bone; being inside a
// playing state's reach isn't enough.
bool Animation::driven(const Transform* bone) const {
    for (const auto& b : bones_) {
        if (b.transform.get() != bone) continue;
        for (const auto& s : states_)
            if (s->enabled && s->weight > 0 && s->affects(bone) && keyOf(*s, b.path)) return true;
    }
    return false;
}

// Every bone found is written, keyed or not, so an unkeyed one goes back to its rest pose and
// changes made to it elsewhere are overwritten.
void Animation::applyPose() {
    for (const auto& b : bones_) {
        Transform* t = b.transform.get();
        if (!t) continue;
        // The clips that key the bone, averaged by weight; what their weights leave is the rest pose.
        float total = 0;
        Quaternion keyed{1, 0, 0, 0};
        for (const auto& s : states_) {
            if (!s->enabled || !(s->weight > 0) || !s->affects(t)) continue;
            const Quaternion* k = keyOf(*s, b.path);
            if (!k) continue;
            total += s->weight;
            // A running weighted average. With weights 0.5 and 0.25 the first key is taken whole,
            // then the second is mixed in by 0.25 / 0.75, a third. The total of 0.75 then leaves a
            // quarter to the rest pose.
            keyed = total == s->weight ? *k : Quat::Slerp(keyed, *k, s->weight / total);
        }
        // Clips key rotations only, so the position is simply put back.
        t->localPosition = b.restPosition;
        t->localRotation =
            total > 0 ? Quat::Slerp(b.restRotation, keyed, std::min(total, 1.0f)) : b.restRotation;
    }
}

void Animation::Start() {
    if (playAutomatically && !clip.empty()) Play(clip);
}

void Animation::OnDestroy() {
    // Looked up with findSystem, whose null result is skipped, so teardown doesn't depend on the
    // system being there.
    if (auto* s = world().findSystem<AnimationSystem>()) s->remove(this);
}

void Animation::AddClip(const AnimationClip& c, const std::string& name) {
    std::string n = name.empty() ? c.name : name;
    // Replacing the clip inside the existing state keeps pointers to it valid and leaves its time,
    // weight and settings alone. Clones made earlier keep the clip they copied.
    if (AnimationState* old = find(n)) {
        old->clip_ = c;
        return;
    }
    auto s = std::make_unique<AnimationState>(c, n);
    states_.push_back(std::move(s));
}

// The queue is cleared first: its entries point to states owned by states_, and the test reads the
// name through that pointer. Clones of the clip go too, so pointers from PlayQueued to them end
// here.
void Animation::RemoveClip(const std::string& name) {
    std::erase_if(queue_, [&](const Queued& q) { return q.state->baseName() == name; });
    std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->baseName() == name; });
}

// Skips clones, so a lookup by name always gives the original state.
AnimationState* Animation::find(const std::string& name) const {
    for (const auto& s : states_)
        if (!s->queuedClone_ && s->name_ == name) return s.get();
    return nullptr;
}

AnimationState* Animation::state(const std::string& name) {
    loadClips();
    return find(name);
}

std::vector<AnimationState*> Animation::states() {
    loadClips();
    std::vector<AnimationState*> out;
    for (auto& s : states_)
        out.push_back(s.get());
    return out;
}

// Warns once for each missing name, so a call repeated every frame doesn't flood the log.
AnimationState* Animation::require(const std::string& name) {
    loadClips();
    if (AnimationState* s = find(name)) return s;
    if (std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.push_back(name);
        log().warning(str("Animation on \"", gameObject() ? gameObject()->name : std::string("?"),
                          "\": no clip \"", name, "\""));
    }
    return nullptr;
}

// Stopping also rewinds, which is why a later Play starts from the beginning. The fade fields
// return to neutral so that no old fade carries over.
void Animation::stopState(AnimationState& s) {
    s.enabled = false;
    s.time_ = 0;
    s.weight = 0;
    s.fadeRate_ = 0;
    s.targetWeight_ = 1;
    s.stopWhenFaded_ = false;
}

// Leaves the state to keep untouched; the caller sets its weight. StopSameLayer spares states on
// other layers.
void Animation::stopOthers(const AnimationState& keep, PlayMode mode, bool fade, float fadeLength) {
    for (auto& s : states_) {
        if (s.get() == &keep || !s->enabled) continue;
        if (mode == PlayMode::StopSameLayer && s->layer != keep.layer) continue;
        if (fade && fadeLength > 0) {
            // A fade out already under way keeps its pace, so that asking for the same cross-fade
            // every frame still ends it within the fade length.
            if (s->stopWhenFaded_ && s->fadeRate_ > 0) continue;
            s->targetWeight_ = 0;
            // The rate is weight per second, from the present weight: 0.6 faded over 0.3 seconds
            // falls by 2 a second.
            s->fadeRate_ = s->weight / fadeLength;
            s->stopWhenFaded_ = true;
            // A state at weight 0 would get a rate of 0, and advance handles only rates above 0,
            // so it would never be stopped there.
            if (s->weight <= 0) stopState(*s);
        } else {
            stopState(*s);
        }
    }
}

// With no default clip set, the first state that isn't a clone is played.
bool Animation::Play(PlayMode mode) {
    if (clip.empty()) {
        for (auto& s : states_)
            if (!s->queuedClone_) return Play(s->name_, mode);
        return false;
    }
    return Play(clip, mode);
}

// The time isn't touched: a clip already running carries on from where it is, at full weight.
// Clips waiting in the queue stay there.
bool Animation::Play(const std::string& name, PlayMode mode) {
    AnimationState* s = require(name);
    if (!s) return false;
    stopOthers(*s, mode, false, 0);
    s->enabled = true;
    s->weight = 1;
    s->targetWeight_ = 1;
    s->fadeRate_ = 0;
    s->stopWhenFaded_ = false;
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, PlayMode mode) {
    AnimationState* s = require(name);
    if (!s) return;
    if (!(fadeLength > 0)) {
        Play(name, mode);
        return;
    }
    stopOthers(*s, mode, true, fadeLength);
    // Recognises a fade in already under way and keeps its rate. If the same call came every frame
    // and the rate were worked out anew from the weight still missing, the fade would slow down
    // each time: at weight 0.5 with a length of 0.5 it would drop from 2 a second to 1.
    const bool fadingIn = s->enabled && s->fadeRate_ > 0 && s->targetWeight_ == 1 && !s->stopWhenFaded_;
    if (!s->enabled) s->weight = 0;
    s->enabled = true;
    s->targetWeight_ = 1;
    // The small minimum keeps the rate above 0 for a state already at full weight, so advance
    // still settles it on its target.
    if (!fadingIn) s->fadeRate_ = std::max(1e-6f, 1 - s->weight) / fadeLength;
    s->stopWhenFaded_ = false;
}

// Other states are left alone. Blending to 0 doesn't stop the clip: it stays enabled and its time
// runs on without weight.
void Animation::Blend(const std::string& name, float targetWeight, float fadeLength) {
    AnimationState* s = require(name);
    if (!s) return;
    if (!s->enabled) s->weight = 0;
    s->enabled = true;
    s->stopWhenFaded_ = false;
    s->targetWeight_ = targetWeight;
    if (!(fadeLength > 0)) {
        s->weight = targetWeight;
        s->fadeRate_ = 0;
    } else {
        // From 0.2 to 0.8 over 0.3 seconds gives 2 a second; advance works out the direction.
        s->fadeRate_ = std::fabs(targetWeight - s->weight) / fadeLength;
    }
}

// The clone has its own time and weight, so a clip can follow itself. base_ ties it to the
// original's name for Stop, Rewind, IsPlaying and RemoveClip. The raw pointer survives growth of
// states_, since only the owning pointers move.
AnimationState* Animation::makeClone(const AnimationState& of) {
    auto c = std::make_unique<AnimationState>(of.clip_, of.name_ + kCloneSuffix);
    c->base_ = of.name_;
    c->speed = of.speed;
    c->wrapMode = of.wrapMode;
    c->layer = of.layer;
    c->mixing_ = of.mixing_;
    c->queuedClone_ = true;
    AnimationState* raw = c.get();
    states_.push_back(std::move(c));
    return raw;
}

AnimationState* Animation::PlayQueued(const std::string& name, QueueMode queue, PlayMode mode) {
    return CrossFadeQueued(name, 0, queue, mode);
}

// The returned state is temporary: advance erases it once it is neither enabled nor queued, so
// callers mustn't hold on to it beyond that.
AnimationState* Animation::CrossFadeQueued(const std::string& name, float fadeLength, QueueMode queue,
                                           PlayMode mode) {
    AnimationState* base = require(name);
    if (!base) return nullptr;
    AnimationState* clone = makeClone(*base);
    Queued q{clone, std::max(0.f, fadeLength), mode};
    if (queue == QueueMode::PlayNow) {
        start(q);
    } else {
        queue_.push_back(q);
        // Tried at once, so with nothing in the way the clip starts within this call and not at
        // the next advance.
        startQueued();
    }
    return clone;
}

// Works strictly from the front: a blocked entry also holds back those behind it. Each one started
// becomes a possible obstacle to the next.
void Animation::startQueued() {
    while (!queue_.empty()) {
        // Copied, because pop_front destroys the entry before start uses it.
        const Queued q = queue_.front();
        bool blocked = false;
        for (const auto& s : states_) {
            AnimationState& o = *s;
            // States already fading out to a stop don't hold up the queue.
            if (&o == q.state || !o.enabled || o.stopWhenFaded_) continue;
            if (q.mode == PlayMode::StopSameLayer && o.layer != q.state->layer) continue;
            WrapMode m = o.wrapMode != WrapMode::Default         ? o.wrapMode
                         : o.clip_.wrapMode != WrapMode::Default ? o.clip_.wrapMode
                                                                 : wrapMode;
            // These never reach an end to wait for, so they block until stopped. Ruling out speed
            // 0 also protects the division below.
            if (isLooping(m) || o.speed <= 0) {
                blocked = true;
                break;
            }
            // Real seconds to the end: a clip of length 2 at time 1.7 and speed 1.5 has 0.2 left.
            // A queued fade of 0.3 seconds may therefore begin now and overlap that ending.
            double remaining = (o.clip_.length - o.time_) / o.speed;
            if (remaining > q.fadeLength + 1e-6) {
                blocked = true;
                break;
            }
        }
        if (blocked) return;
        queue_.pop_front();
        start(q);
    }
}

// A clone always fades in from weight 0, so the rate is simply 1 over the length: 0.25 seconds
// gives 4 a second.
void Animation::start(const Queued& q) {
    AnimationState& s = *q.state;
    if (q.fadeLength > 0) {
        stopOthers(s, q.mode, true, q.fadeLength);
        s.weight = 0;
        s.enabled = true;
        s.targetWeight_ = 1;
        s.fadeRate_ = 1 / q.fadeLength;
    } else {
        stopOthers(s, q.mode, false, 0);
        s.enabled = true;
        s.weight = 1;
        s.targetWeight_ = 1;
        s.fadeRate_ = 0;
    }
}

void Animation::Stop() {
    // Emptied before the clones are erased, or its entries would point to destroyed states.
    queue_.clear();
    for (auto& s : states_)
        stopState(*s);
    std::erase_if(states_, [](const std::unique_ptr<AnimationState>& s) { return s->queuedClone_; });
}

// Reaches running clones of the clip as well. One still waiting in the queue keeps its place and
// starts in its turn.
void Animation::Stop(const std::string& name) {
    for (auto& s : states_)
        if (s->baseName() == name) stopState(*s);
}

void Animation::Rewind() {
    for (auto& s : states_)
        s->time_ = 0;
}

void Animation::Rewind(const std::string& name) {
    for (auto& s : states_)
        if (s->baseName() == name) s->time_ = 0;
}

bool Animation::IsPlaying(const std::string& name) const {
    for (const auto& s : states_)
        if (s->enabled && s->baseName() == name) return true;
    return false;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

// A name appears twice when a clip and its clone run together.
std::vector<std::string> Animation::playing() const {
    std::vector<std::string> out;
    for (const auto& s : states_)
        if (s->enabled) out.push_back(s->baseName());
    return out;
}

// Layers are served from the highest number down, each taking what those above left. If A has
// weight 0.25 on layer 1 and B has 1 on layer 0, A counts 0.25 and B 0.75. Two clips at 1 on the
// same layer get 0.5 each.
float Animation::blendWeight(const std::string& name, const Transform* bone) const {
    std::map<int, std::pair<float, float>, std::greater<int>> layers;  // layer -> (sum, of the clip)
    for (const auto& s : states_) {
        if (!s->enabled || !s->affects(bone)) continue;
        auto& l = layers[s->layer];
        l.first += s->weight;
        if (s->baseName() == name) l.second += s->weight;
    }
    float remaining = 1, result = 0;
    for (const auto& [layer, l] : layers) {
        if (remaining <= 0) break;
        float take = std::min(l.first, remaining);
        if (l.first > 0) result += take * l.second / l.first;
        remaining -= take;
    }
    return result;
}

// Times and fades move first, then the queue is tried, so a queued clip can start in the same step
// in which the one before it ends. Finished clones are erased last, outside the loop over states_.
void Animation::advance(double dt) {
    loadClips();
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled) continue;
        s.time_ += dt * s.speed;
        WrapMode m = s.wrapMode != WrapMode::Default         ? s.wrapMode
                     : s.clip_.wrapMode != WrapMode::Default ? s.clip_.wrapMode
                                                             : wrapMode;
        if (!isLooping(m)) {
            // A clip that plays once stops at its end (or its start, played backwards) and rewinds.
            // Lengths are floats and the clock counts whole microseconds, hence the tolerance.
            if ((s.speed >= 0 && s.time_ >= s.clip_.length - 1e-6) || (s.speed < 0 && s.time_ <= 1e-6)) {
                stopState(s);
                continue;
            }
        }
        if (s.fadeRate_ > 0) {
            float step = s.fadeRate_ * static_cast<float>(dt);
            // Lands exactly on the target when one step would reach or pass it, so the weight
            // can't swing around it. Only a fade begun by stopOthers stops the state at 0.
            if (std::fabs(s.targetWeight_ - s.weight) <= step + 1e-6f) {
                s.weight = s.targetWeight_;
                s.fadeRate_ = 0;
                if (s.stopWhenFaded_ && s.weight <= 0) stopState(s);
            } else {
                s.weight += s.targetWeight_ > s.weight ? step : -step;
            }
        }
    }
    startQueued();
    // A clone waiting in the queue isn't enabled either, so the queue is searched before a clone
    // is erased.
    std::erase_if(states_, [this](const std::unique_ptr<AnimationState>& s) {
        if (!s->queuedClone_ || s->enabled) return false;
        return std::none_of(queue_.begin(), queue_.end(),
                            [&](const Queued& q) { return q.state == s.get(); });
    });
}

}  // namespace sk
