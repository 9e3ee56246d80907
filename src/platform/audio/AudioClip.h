// AudioClip: a sound by name, with its length in seconds. Template data names a clip ("shot") and its
// length comes from the content data table "audio/clips" ({"shot": 0.42, ...}), or gives both
// ({"name": "shot", "length": 0.42}).
#pragma once

#include <string>
#include <vector>

namespace sk {

class Fields;

struct AudioClip {
    std::string name;
    float length = -1;  // below 0: not known yet (looked up in the clip table when played)

    AudioClip() = default;
    AudioClip(std::string n, float len = -1) : name(std::move(n)), length(len) {}
    bool empty() const { return name.empty(); }
    bool operator==(const AudioClip& o) const { return name == o.name; }
};

// Reads a clip field: a name, {"name", "length"}, or null (no clip).
void readClip(Fields& f, const char* key, AudioClip& out);
// Reads a list of clips in the same forms.
void readClips(Fields& f, const char* key, std::vector<AudioClip>& out);

}  // namespace sk
