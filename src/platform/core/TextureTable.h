// TextureTable: the textures content ships, by name, from the data table "textures"
// (content/textures.json: {"textures": [{"name": "car_soldier", "file": "car_soldier.png"}]}, files
// below content/textures). Renderers and game code name textures; the table says which names exist.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace sk {

class Content;

struct TextureEntry {
    std::string name;
    std::string file;  // below content/textures
};

class TextureTable {
public:
    // The table of `content`; an error names the entry that is wrong (a missing table is an empty one).
    static Result<TextureTable> of(const Content& content);

    const TextureEntry* find(const std::string& name) const;
    const std::vector<TextureEntry>& entries() const { return entries_; }

private:
    std::vector<TextureEntry> entries_;
};

}  // namespace sk
