// Reading clips from template data.
#include "platform/audio/AudioClip.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Str.h"

namespace sk {

namespace {
// Turns the template forms of a clip into AudioClip values and reports malformed ones through
// Fields. Both readers share one parser and build their result aside, assigning it only on
// success, so a bad field leaves the caller's value as it was.
bool readOneClip(const nlohmann::json& j, AudioClip& out, std::string& error) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (j.is_string()) {
        out = AudioClip(j.get<std::string>());
        return true;
    }
    if (j.is_object() && j.contains("name") && j["name"].is_string()) {
        out = AudioClip(j["name"].get<std::string>());
        if (j.contains("length")) {
            // Negative lengths are refused because below 0 means "not known yet" in AudioClip.
            if (!j["length"].is_number() || j["length"].get<float>() < 0) {
                error = "\"length\" must be a number of seconds, 0 or more";
                return false;
            }
            out.length = j["length"].get<float>();
        }
        return true;
    }
    error = "expected a clip name or {\"name\", \"length\"}";
    return false;
}
}  // namespace

void readClip(Fields& f, const char* key, AudioClip& out) {
    // A missing key keeps the present value, while an explicit null clears it.
    if (!f.has(key)) return;
    std::string error;
    AudioClip c;
    if (readOneClip(f.json()[key], c, error))
        out = c;
    else
        f.error(key, error);
}

void readClips(Fields& f, const char* key, std::vector<AudioClip>& out) {
    if (!f.has(key)) return;
    const auto& j = f.json()[key];
    if (!j.is_array()) {
        f.error(key, "expected a list of clips");
        return;
    }
    std::vector<AudioClip> clips;
    for (size_t i = 0; i < j.size(); ++i) {
        std::string error;
        AudioClip c;
        if (!readOneClip(j[i], c, error)) {
            // One bad entry rejects the whole list: an error at index 2 also discards entries 0
            // and 1.
            f.error(key, str("[", i, "]: ", error));
            return;
        }
        clips.push_back(c);
    }
    out = std::move(clips);
}

}  // namespace sk
