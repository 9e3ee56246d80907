// The texture table: checked when read, so a bad entry is reported, never drawn.
#include "platform/core/TextureTable.h"

#include <nlohmann/json.hpp>

#include "platform/core/Content.h"
#include "platform/core/Str.h"

namespace sk {

// Reads the "textures" data into a list of named files and looks entries up by name. The first bad
// entry stops the reading with an error that carries its index, so a caller gets a complete table
// or none of it.
Result<TextureTable> TextureTable::of(const Content& content) {
    TextureTable t;
    const nlohmann::json* table = content.data("textures");
    if (!table) return t;
    if (!table->is_object() || !table->contains("textures") || !(*table)["textures"].is_array())
        return fail("textures: expected {\"textures\": [{\"name\", \"file\"}, ...]}");
    const auto& list = (*table)["textures"];
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        const std::string at = str("textures[", i, "]");
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
            e["name"].get<std::string>().empty())
            return fail(at + ": a texture needs a \"name\"");
        if (!e.contains("file") || !e["file"].is_string()) return fail(at + ": a texture needs a \"file\"");
        // Subfolders such as "cars/red.png" pass. The ".." test is a plain search, so "a..b.png"
        // is refused as well.
        TextureEntry entry{e["name"].get<std::string>(), e["file"].get<std::string>()};
        // Files stay inside the textures folder whatever the table says.
        if (entry.file.empty() || entry.file.find("..") != std::string::npos || entry.file.front() == '/' ||
            entry.file.find('\\') != std::string::npos)
            return fail(at + ".file: expected a file name inside content/textures");
        // Names must be unique because find returns the first match, and a second entry would be
        // unreachable.
        if (t.find(entry.name)) return fail(str(at, ": \"", entry.name, "\" is listed twice"));
        t.entries_.push_back(std::move(entry));
    }
    return t;
}

// Returns null for an unknown name. The pointer leads into entries_, so it must not outlive them.
const TextureEntry* TextureTable::find(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace sk
