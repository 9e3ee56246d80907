// Content: parsing and checking of content/ files, and building object trees from templates and scenes.
#include "platform/core/Content.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Check.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

using Json = nlohmann::json;

// Turns JSON files and code callbacks into named templates, scenes and data tables, and builds
// live objects from them. Loading parses a file into TemplateNode trees and reads the component
// data into throwaway instances, so mistakes show before anything is built. Building walks the
// tree again: objects are made with waking held back, components read their data through Fields,
// and references are filled in by fixups once the tree stands. Only then may objects wake. A
// Fields::Context carries errors and fixups between these steps. Component types must be
// registered before content that uses them is loaded.
void ComponentRegistry::claim(const std::string& typeName, const std::type_info* type) {
    auto [it, fresh] = types_.emplace(typeName, type);
    if (fresh) return;
    // Registering the same type twice is harmless. The type_info objects are compared by value,
    // since one type can have several of them across shared libraries. A null type matches
    // nothing, not even another null.
    const bool same = type && it->second && *type == *it->second;
    if (!same) {
        const std::string why = str("two component types are registered under the name \"", typeName, "\"");
        SK_CHECK(same, why.c_str());
    }
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    out.reserve(factories_.size());
    for (const auto& [name, factory] : factories_)
        out.push_back(name);
    return out;
}

// An unknown name gives null, which callers report together with the place in the file.
std::unique_ptr<Component> ComponentRegistry::make(const std::string& typeName) const {
    auto it = factories_.find(typeName);
    return it == factories_.end() ? nullptr : it->second();
}

// ---------------------------------------------------------------- Fields

Fields::Fields(const Json& j, std::string where, Context& context)
    : json_(&j), where_(std::move(where)), context_(&context) {}

// False for a value that is not an object, so getters on such a Fields find nothing and leave
// their outputs alone.
bool Fields::has(std::string_view key) const {
    return json_->is_object() && json_->contains(key);
}

// Joins the place and the key, as in "root.components[0](Door).speed: expected a number". Errors
// are only collected here; whoever owns the context decides whether they refuse a file or go to
// the log.
void Fields::error(std::string_view key, std::string_view message) {
    context_->errors.push_back(str(where_, ".", key, ": ", message));
}

// Dropped in a dry run, where the component is a throwaway instance and no object tree exists to
// hand to the fixup.
void Fields::addFixup(std::function<void(GameObject& root)> fixup) {
    if (!context_->dryRun) context_->fixups.push_back(std::move(fixup));
}

static bool readNumber(const Json& v, double& out) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
}

// The getters share one contract: a missing key returns false silently, a wrong kind returns false
// with an error, and in both cases out keeps the value it had, so a component's defaults survive.
bool Fields::get(std::string_view key, bool& out) {
    if (!has(key)) return false;
    // The const operator[] of the JSON library must not be used with a missing key, which is why
    // has() comes first.
    const Json& v = (*json_)[std::string(key)];
    if (!v.is_boolean()) return error(key, "expected true or false"), false;
    out = v.get<bool>();
    return true;
}

// Reads through double, so 3.0 is accepted as 3, while 3.5 and 2147483648 are refused.
bool Fields::get(std::string_view key, int& out) {
    if (!has(key)) return false;
    const Json& v = (*json_)[std::string(key)];
    double d;
    if (!readNumber(v, d) || d != static_cast<double>(static_cast<long long>(d)) || d < -2147483648.0 ||
        d > 2147483647.0)
        return error(key, "expected a whole number"), false;
    out = static_cast<int>(d);
    return true;
}

// The double overload does the checking and reporting; this one only narrows the result.
bool Fields::get(std::string_view key, float& out) {
    double d;
    if (!get(key, d)) return false;
    out = static_cast<float>(d);
    return true;
}

bool Fields::get(std::string_view key, double& out) {
    if (!has(key)) return false;
    if (!readNumber((*json_)[std::string(key)], out)) return error(key, "expected a number"), false;
    return true;
}

bool Fields::get(std::string_view key, std::string& out) {
    if (!has(key)) return false;
    const Json& v = (*json_)[std::string(key)];
    if (!v.is_string()) return error(key, "expected a string"), false;
    out = v.get<std::string>();
    return true;
}

// Fills out from a list of minCount to maxCount numbers; out must have room for maxCount. A
// failure part of the way leaves the earlier elements written, so callers pass a local buffer and
// copy from it on success.
static bool readFloats(const Json& v, float* out, size_t minCount, size_t maxCount, size_t& count) {
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    count = v.size();
    return true;
}

bool Fields::get(std::string_view key, Vector2& out) {
    if (!has(key)) return false;
    float f[2];
    size_t n;
    if (!readFloats((*json_)[std::string(key)], f, 2, 2, n)) return error(key, "expected [x, y]"), false;
    out = {f[0], f[1]};
    return true;
}

bool Fields::get(std::string_view key, Vector3& out) {
    if (!has(key)) return false;
    float f[3];
    size_t n;
    if (!readFloats((*json_)[std::string(key)], f, 3, 3, n)) return error(key, "expected [x, y, z]"), false;
    out = {f[0], f[1], f[2]};
    return true;
}

bool Fields::get(std::string_view key, Vector4& out) {
    if (!has(key)) return false;
    // The fourth number starts at 1 and stays so when only three are given: [0.5, 0.5, 0.5]
    // becomes (0.5, 0.5, 0.5, 1).
    float f[4] = {0, 0, 0, 1};
    size_t n;
    if (!readFloats((*json_)[std::string(key)], f, 3, 4, n))
        return error(key, "expected [r, g, b] or [r, g, b, a]"), false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

// Content gives rotations as Euler angles in degrees; they become a quaternion here.
bool Fields::get(std::string_view key, Quaternion& out) {
    Vector3 e;
    if (!has(key)) return false;
    float f[3];
    size_t n;
    if (!readFloats((*json_)[std::string(key)], f, 3, 3, n))
        return error(key, "expected Euler angles [x, y, z] in degrees"), false;
    e = {f[0], f[1], f[2]};
    out = Quat::Euler(e);
    return true;
}

// A key is either a pair such as [0, 1], which gets flat tangents, or an object that may add "in"
// and "out". One bad key refuses the whole curve and is named by its index.
bool Fields::get(std::string_view key, AnimationCurve& out) {
    if (!has(key)) return false;
    const Json& v = (*json_)[std::string(key)];
    if (!v.is_array()) return error(key, "expected a list of keys"), false;
    std::vector<Keyframe> keys;
    for (size_t i = 0; i < v.size(); ++i) {
        const Json& k = v[i];
        Keyframe kf;
        if (k.is_array() && k.size() == 2 && k[0].is_number() && k[1].is_number()) {
            kf.time = k[0].get<float>();
            kf.value = k[1].get<float>();
        } else if (k.is_object() && k.contains("time") && k.contains("value") && k["time"].is_number() &&
                   k["value"].is_number()) {
            kf.time = k["time"].get<float>();
            kf.value = k["value"].get<float>();
            if (k.contains("in") && k["in"].is_number()) kf.inTangent = k["in"].get<float>();
            if (k.contains("out") && k["out"].is_number()) kf.outTangent = k["out"].get<float>();
        } else {
            return error(str(key, "[", i, "]"),
                         "expected [time, value] or {\"time\", \"value\", \"in\", \"out\"}"),
                   false;
        }
        keys.push_back(kf);
    }
    // The constructor sorts by time, so the file may list keys in any order.
    out = AnimationCurve(std::move(keys));
    return true;
}

template <class T, class Read>
static bool readList(Fields& f, const Json& j, std::string_view key, std::vector<T>& out, const char* what,
                     Read read) {
    // j must be the same JSON that f reads, since f.has(key) is what makes the lookup in j valid.
    if (!f.has(key)) return false;
    const Json& v = j[std::string(key)];
    if (!v.is_array()) return f.error(key, str("expected a list of ", what)), false;
    // Elements gather in a local list that replaces out only when all of them were read, so a bad
    // element leaves the old list whole.
    std::vector<T> items;
    for (size_t i = 0; i < v.size(); ++i) {
        T item{};
        if (!read(v[i], item)) return f.error(str(key, "[", i, "]"), str("expected ", what)), false;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
}

bool Fields::get(std::string_view key, std::vector<int>& out) {
    return readList(*this, *json_, key, out, "whole numbers", [](const Json& e, int& o) {
        // Stricter than the single int getter: 3.0 is held as a floating-point number by the JSON
        // library and is refused here.
        if (!e.is_number_integer()) return false;
        o = e.get<int>();
        return true;
    });
}
bool Fields::get(std::string_view key, std::vector<float>& out) {
    return readList(*this, *json_, key, out, "numbers", [](const Json& e, float& o) {
        if (!e.is_number()) return false;
        o = e.get<float>();
        return true;
    });
}
bool Fields::get(std::string_view key, std::vector<std::string>& out) {
    return readList(*this, *json_, key, out, "strings", [](const Json& e, std::string& o) {
        if (!e.is_string()) return false;
        o = e.get<std::string>();
        return true;
    });
}
bool Fields::get(std::string_view key, std::vector<Vector3>& out) {
    return readList(*this, *json_, key, out, "[x, y, z] vectors", [](const Json& e, Vector3& o) {
        float f[3];
        size_t n;
        if (!readFloats(e, f, 3, 3, n)) return false;
        o = {f[0], f[1], f[2]};
        return true;
    });
}

// Returns true only when the caller should queue a fixup. Null counts as no reference and leaves
// the field alone. In a dry run the path is checked against the parsed tree, if the context has a
// check, and the answer is false because there are no objects to point at.
bool Fields::resolvePath(std::string_view key, std::string& path) {
    if (!has(key)) return false;
    const Json& v = (*json_)[std::string(key)];
    if (v.is_null()) return false;
    if (!v.is_string())
        return error(key, "expected a path from the template's root (\"Child/Grandchild\")"), false;
    path = v.get<std::string>();
    if (context_->dryRun) {
        if (context_->pathExists && !context_->pathExists(path))
            error(key, str("no object \"", path, "\" in this template"));
        return false;
    }
    return true;
}

// The target may not be built yet when the field is read, so the lookup waits in a fixup. An empty
// path means the root itself, and a path that Find cannot resolve gives null.
void Fields::getRef(std::string_view key, Ref<GameObject>& out) {
    std::string path;
    if (!resolvePath(key, path)) return;
    // out is captured by reference, so the component must stay at its address until the fixups
    // run. It does, because only the unique_ptr that owns it is moved into the object.
    context_->fixups.push_back([path, &out](GameObject& root) {
        Transform* t = path.empty() ? root.transform() : root.transform()->Find(path);
        out = t ? t->gameObject() : nullptr;
    });
}

void Fields::getRef(std::string_view key, Ref<Transform>& out) {
    std::string path;
    if (!resolvePath(key, path)) return;
    context_->fixups.push_back([path, &out](GameObject& root) {
        out = path.empty() ? root.transform() : root.transform()->Find(path);
    });
}

// A missing or wrong child still gives a usable Fields over an empty object, so callers can read
// from it without a test and keep their defaults. Only the wrong kind is an error.
Fields Fields::child(std::string_view key) {
    // Static because Fields keeps a pointer to its JSON, and the returned one outlives this call.
    static const Json empty = Json::object();
    if (!has(key)) return Fields(empty, str(where_, ".", key), *context_);
    const Json& v = (*json_)[std::string(key)];
    if (!v.is_object()) {
        error(key, "expected an object");
        return Fields(empty, str(where_, ".", key), *context_);
    }
    return Fields(v, str(where_, ".", key), *context_);
}

bool Fields::isList(std::string_view key) const {
    return has(key) && (*json_)[std::string(key)].is_array();
}

bool Fields::isText(std::string_view key) const {
    return has(key) && (*json_)[std::string(key)].is_string();
}

// Tells text from other elements without reporting anything, for lists that mix strings with other
// kinds.
std::optional<std::string> Fields::textAt(std::string_view key, size_t index) const {
    if (index >= arraySize(key)) return std::nullopt;
    const Json& v = (*json_)[std::string(key)][index];
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

// Zero for a missing key or a value that is not a list, so one index test in textAt and element
// covers those cases too.
size_t Fields::arraySize(std::string_view key) const {
    if (!has(key)) return 0;
    const Json& v = (*json_)[std::string(key)];
    return v.is_array() ? v.size() : 0;
}

// An index past the end gives an empty Fields silently; an element that is not an object gives one
// with an error.
Fields Fields::element(std::string_view key, size_t index) {
    static const Json empty = Json::object();
    std::string w = str(where_, ".", key, "[", index, "]");
    if (index >= arraySize(key)) return Fields(empty, w, *context_);
    const Json& v = (*json_)[std::string(key)][index];
    if (!v.is_object()) {
        context_->errors.push_back(w + ": expected an object");
        return Fields(empty, w, *context_);
    }
    return Fields(v, w, *context_);
}

// ---------------------------------------------------------------- template trees

struct ComponentData {
    std::string type;
    // A copy of the whole component object, "type" included. The parsed document does not outlive
    // loading, while each build reads these fields again.
    Json fields;
    std::string where;
};

// One object as written in a file. The has flags tell a value that was written from a default,
// which matters when the node is an instance of another template: what was not written there must
// not override what the template set.
struct TemplateNode {
    std::string name = "GameObject";
    bool hasName = false;
    std::string templateRef;  // a node that is an instance of another template
    std::string tag = "Untagged";
    bool hasTag = false;
    int layer = 0;
    bool hasLayer = false;
    bool active = true;
    bool hasActive = false;
    bool dontDestroyOnLoad = false;
    // Position and rotation have no such flag: an instance takes them from its own node even when
    // they are left out, and then sits at zero.
    Vector3 position{0, 0, 0};
    Vector3 euler{0, 0, 0};
    Vector3 scale{1, 1, 1};
    bool hasScale = false;
    std::vector<ComponentData> components;
    std::vector<TemplateNode> children;
    // The place within the file, such as "root.children[2]", kept for errors found after parsing.
    std::string where;
};

// Either code is set and roots is empty, or the entry came from a file. A template from a file has
// exactly one root; a scene has one for each listed object, possibly none.
struct Content::Entry {
    std::string name;
    std::string file;
    CodeTemplate code;
    std::vector<TemplateNode> roots;
};

Content::Content() = default;
Content::~Content() = default;

// Keys outside this set are reported, which catches misspellings. A new node key has to be added
// here as well as read in parseNode.
static const std::set<std::string>& nodeKeys() {
    static const std::set<std::string> keys{"name",   "template",          "tag",      "layer",
                                            "active", "dontDestroyOnLoad", "position", "rotation",
                                            "scale",  "components",        "children"};
    return keys;
}

// Fills node from j and goes on after an error, so one load reports as many mistakes as it can. A
// partly filled node does no harm, because addParsed stores nothing once errors is not empty.
static void parseNode(const Json& j, const std::string& where, TemplateNode& node,
                      std::vector<std::string>& errors) {
    node.where = where;
    if (!j.is_object()) {
        errors.push_back(where + ": expected an object");
        return;
    }
    for (auto& [k, v] : j.items()) {
        (void)v;
        if (!nodeKeys().count(k)) errors.push_back(str(where, ".", k, ": unknown key"));
    }
    // A context of its own lets the Fields getters do the checking; what they report is then
    // appended to the caller's list.
    Fields::Context ctx;
    Fields f(j, where, ctx);
    node.hasName = f.get("name", node.name);
    f.get("template", node.templateRef);
    node.hasTag = f.get("tag", node.tag);
    node.hasLayer = f.get("layer", node.layer);
    if (node.hasLayer && (node.layer < 0 || node.layer > 31)) f.error("layer", "must be 0..31");
    node.hasActive = f.get("active", node.active);
    f.get("dontDestroyOnLoad", node.dontDestroyOnLoad);
    f.get("position", node.position);
    f.get("rotation", node.euler);
    node.hasScale = f.get("scale", node.scale);
    for (auto& e : ctx.errors)
        errors.push_back(e);
    if (j.contains("components")) {
        const Json& cs = j["components"];
        if (!cs.is_array()) {
            errors.push_back(where + ".components: expected a list");
        } else {
            for (size_t i = 0; i < cs.size(); ++i) {
                std::string w = str(where, ".components[", i, "]");
                const Json& c = cs[i];
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    errors.push_back(w + ": expected an object with a \"type\"");
                    continue;
                }
                // The type is added to the place, giving "root.components[0](Door)", so an error
                // names the component as well as its index.
                node.components.push_back(
                    {c["type"].get<std::string>(), c, w + "(" + c["type"].get<std::string>() + ")"});
            }
        }
    }
    if (j.contains("children")) {
        const Json& ch = j["children"];
        if (!ch.is_array()) {
            errors.push_back(where + ".children: expected a list");
        } else {
            for (size_t i = 0; i < ch.size(); ++i) {
                TemplateNode child;
                parseNode(ch[i], str(where, ".children[", i, "]"), child, errors);
                node.children.push_back(std::move(child));
            }
        }
    }
}

// Follows child names down from the root, one step for each part: "Door/Handle" looks for Door
// under the root, then for Handle under Door. An empty path is the root itself.
static bool nodePathExists(const TemplateNode& root, const std::string& path) {
    if (path.empty()) return true;
    const TemplateNode* n = &root;
    for (const std::string& part : split(path, '/')) {
        const TemplateNode* next = nullptr;
        for (auto& c : n->children)
            if (c.name == part) next = &c;
        if (!next) return false;
        n = next;
    }
    return true;
}

// Checks every component of a tree by reading its data into a fresh instance.
static void checkNode(const ComponentRegistry& registry, const TemplateNode& root, const TemplateNode& node,
                      std::vector<std::string>& errors) {
    for (auto& cd : node.components) {
        // The instance lives for one pass of the loop. It is never attached to an object, so
        // Deserialize must manage without an owner.
        auto c = registry.make(cd.type);
        if (!c) {
            errors.push_back(str(cd.where, ": unknown component type \"", cd.type, "\""));
            continue;
        }
        Fields::Context ctx;
        // With dryRun set, references are checked but not queued, so no fixup is left pointing
        // into the instance that is about to go.
        ctx.dryRun = true;
        // Paths start at the root of the tree, not at the node that carries the component, just as
        // they do when the fixups run.
        ctx.pathExists = [&root](const std::string& p) { return nodePathExists(root, p); };
        Fields f(cd.fields, cd.where, ctx);
        c->Deserialize(f);
        for (auto& e : ctx.errors)
            errors.push_back(e);
    }
    for (auto& ch : node.children)
        checkNode(registry, root, ch, errors);
}

static std::string fileError(const std::string& file, const std::string& what) {
    return file + ": " + what;
}

// The top-level keys decide the kind: "scene" first, then "template", and anything else is a data
// table stored unchecked under dataName. A broken outline fails at once, while errors inside the
// nodes are gathered and returned together.
Status Content::addParsed(const Json& doc, const std::string& fileName, const std::string& dataName) {
    std::vector<std::string> errors;
    if (doc.is_object() && (doc.contains("template") || doc.contains("scene"))) {
        bool isScene = doc.contains("scene");
        const char* kind = isScene ? "scene" : "template";
        auto entry = std::make_shared<Entry>();
        entry->file = fileName;
        if (!doc[kind].is_string() || doc[kind].get<std::string>().empty())
            return fail(fileError(fileName, str("\"", kind, "\": expected a non-empty name")));
        entry->name = doc[kind].get<std::string>();
        if (isScene) {
            if (!doc.contains("objects") || !doc["objects"].is_array())
                return fail(fileError(fileName, "\"objects\": expected a list of objects"));
            const Json& objs = doc["objects"];
            for (size_t i = 0; i < objs.size(); ++i) {
                TemplateNode n;
                parseNode(objs[i], str("objects[", i, "]"), n, errors);
                entry->roots.push_back(std::move(n));
            }
        } else {
            if (!doc.contains("root"))
                return fail(fileError(fileName, "\"root\": missing (the template's object)"));
            TemplateNode n;
            parseNode(doc["root"], "root", n, errors);
            // A template root without a name takes the template's name instead of the general
            // default.
            if (!n.hasName) n.name = entry->name;
            entry->roots.push_back(std::move(n));
        }
        // Runs once the whole tree is parsed, since a component may refer to an object that comes
        // later in the file.
        for (auto& r : entry->roots)
            checkNode(registry_, r, r, errors);
        // Refused before the entry is stored, so an earlier one of the same name stays in use.
        if (!errors.empty()) {
            for (auto& e : errors)
                e = fileError(fileName, e);
            return fail(join(errors, "\n"));
        }
        (isScene ? scenes_ : templates_)[entry->name] = std::move(entry);
        return {};
    }
    data_[dataName] = std::make_shared<Json>(doc);
    return {};
}

// Text that is not JSON becomes a failed Status instead of an exception. Without a dataName, a
// table is stored under the file name.
Status Content::loadText(const std::string& text, const std::string& fileName, const std::string& dataName) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return fail(fileError(fileName, str("not valid JSON: ", e.what())));
    }
    return addParsed(doc, fileName, dataName.empty() ? fileName : dataName);
}

// Loads the .json files below dir, lists the .png files below its textures folder as sprites, then
// checks references between templates. A bad file does not stop the others; the errors come back
// as one text, a line each. Files that loaded stay loaded even when the result is a failure.
Status Content::loadDirectory(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail(str("content folder ", dir.string(), " does not exist"));
    std::vector<fs::path> files;
    // Stepping with increment(ec) reports a failure through ec, where ++ would throw.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    if (ec) return fail(str("cannot read content folder ", dir.string(), ": ", ec.message()));
    // Directory order is unspecified. Sorting makes the order of errors the same on each run, and
    // also which file wins when two define the same name: the last by path.
    std::sort(files.begin(), files.end());
    std::vector<std::string> errors;
    for (auto& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in.good() && !in.eof()) {
            errors.push_back(str(p.string(), ": cannot be read"));
            continue;
        }
        std::string rel = fs::relative(p, dir, ec).generic_string();
        // Cuts the five characters of ".json": "maps/yard.json" is stored as "maps/yard".
        std::string dataName = rel.substr(0, rel.size() - 5);
        // Messages carry the folder's own name in front, as in "content/maps/yard.json".
        Status s = loadText(ss.str(), (dir.filename() / rel).generic_string(), dataName);
        if (!s) errors.push_back(s.error());
    }
    // The sprite table: the pictures that ship beside the data.
    if (const fs::path textures = dir / "textures"; fs::is_directory(textures, ec)) {
        for (auto it = fs::recursive_directory_iterator(textures, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".png") {
                const std::string rel = fs::relative(it->path(), textures, ec).generic_string();
                // The sprite name is the path below textures without ".png", so "ui/ammo.png"
                // becomes "ui/ammo".
                if (!ec) addSprite(rel.substr(0, rel.size() - 4));
            }
        if (ec) errors.push_back(str("cannot read the textures of ", dir.string(), ": ", ec.message()));
    }
    // Instances of other templates must name templates that exist.
    std::function<void(const TemplateNode&, const std::string&)> checkRefs = [&](const TemplateNode& n,
                                                                                 const std::string& file) {
        if (!n.templateRef.empty() && !hasTemplate(n.templateRef))
            errors.push_back(str(file, ": ", n.where, ".template: no template \"", n.templateRef, "\""));
        for (auto& c : n.children)
            checkRefs(c, file);
    };
    // Checked only after all files are in, since a template may name one that sorts after it.
    // Templates added from code count as well if they were added before this load.
    for (auto* m : {&templates_, &scenes_})
        for (auto& [name, e] : *m)
            for (auto& r : e->roots)
                checkRefs(r, e->file);
    if (!errors.empty()) return fail(join(errors, "\n"));
    return {};
}

void Content::addSprite(const std::string& name) {
    sprites_.insert(name);
}

// The entry gets a callback and no roots, which is how the builder tells it from one read from a
// file. An existing template of the same name is replaced.
void Content::addTemplate(const std::string& name, CodeTemplate build) {
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->file = "(code)";
    e->code = std::move(build);
    templates_[name] = std::move(e);
}

void Content::addScene(const std::string& name, CodeTemplate build) {
    auto e = std::make_shared<Entry>();
    e->name = name;
    e->file = "(code)";
    e->code = std::move(build);
    scenes_[name] = std::move(e);
}

bool Content::hasTemplate(const std::string& name) const {
    return templates_.count(name) > 0;
}
bool Content::hasScene(const std::string& name) const {
    return scenes_.count(name) > 0;
}

std::vector<std::string> Content::templateNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : templates_)
        out.push_back(k);
    return out;
}
std::vector<std::string> Content::sceneNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : scenes_)
        out.push_back(k);
    return out;
}

// The Fields keeps a pointer to the stored table and to context, so both must outlive it. Errors
// land in context, and the caller has to look at them there.
std::optional<Fields> Content::table(const std::string& name, Fields::Context& context) const {
    const Json* t = data(name);
    if (!t) return std::nullopt;
    return Fields(*t, name, context);
}

const Json* Content::data(const std::string& name) const {
    auto it = data_.find(name);
    return it == data_.end() ? nullptr : it->second.get();
}

// Names are paths without the extension, so the prefix "maps/" lists the tables of one folder.
std::vector<std::string> Content::dataNames(std::string_view prefix) const {
    std::vector<std::string> out;
    for (auto& [k, v] : data_)
        if (startsWith(k, prefix)) out.push_back(k);
    return out;
}

const Content::Entry* Content::findTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}
const Content::Entry* Content::findScene(const std::string& name) const {
    auto it = scenes_.find(name);
    return it == scenes_.end() ? nullptr : it->second.get();
}

// The environment variable wins, then the source tree's folder if it was compiled in and exists,
// then "content" relative to the working directory. An empty variable counts as unset.
std::filesystem::path Content::defaultDirectory() {
    if (const char* env = std::getenv("SKIRMISH_CONTENT"); env && *env) return env;
#ifdef SKIRMISH_SOURCE_DIR
    std::filesystem::path src = std::filesystem::path(SKIRMISH_SOURCE_DIR) / "content";
    if (std::filesystem::is_directory(src)) return src;
#endif
    return "content";
}

// ---------------------------------------------------------------- building

class ContentBuilder {
public:
    // One builder serves one instantiation or one whole scene. buildEntry and buildNode may run
    // many times, nested templates included, and gather their objects in made_; finish then comes
    // once, at the end.
    ContentBuilder(World& world, const Content& content) : world_(world), content_(content) {}

    // Builds one template entry; the root is returned with Awake not yet run.
    GameObject* buildEntry(const Content::Entry& e, const TemplateNode& root, Transform* parent, int depth) {
        // A code template gets its bare root and fills it itself; the node passed in is not used.
        if (e.code) {
            GameObject* o = make(e.name, parent);
            o->templateName_ = e.name;
            e.code(*o);
            return o;
        }
        // Each template gets its own context, so paths inside a nested template start at that
        // template's root and not at the object around it.
        Fields::Context ctx;
        GameObject* o = buildNode(root, parent, ctx, e.file, depth);
        if (o) {
            // The name may already be set when this root is itself an instance of another
            // template; the inner template's name is then kept.
            if (o->templateName_.empty()) o->templateName_ = e.name;
            // Runs after the whole subtree is built, so a reference can reach a sibling or child
            // made later than the component that holds it.
            for (auto& fix : ctx.fixups)
                fix(*o);
        }
        // Errors at this stage go to the log and the object is still returned.
        for (auto& err : ctx.errors)
            world_.log().error(e.file + ": " + err);
        return o;
    }

    GameObject* buildNode(const TemplateNode& n, Transform* parent, Fields::Context& ctx,
                          const std::string& file, int depth) {
        GameObject* o = nullptr;
        if (!n.templateRef.empty()) {
            const Content::Entry* sub = content_.findTemplate(n.templateRef);
            // The depth limit ends templates that contain themselves. Nodes at depth 0 to 16 may
            // expand a template; one at depth 17 is refused with an error.
            if (!sub || depth > 16) {
                world_.log().error(str(file, ": ", n.where, ": template \"", n.templateRef,
                                       sub ? "\" nests too deeply" : "\" does not exist"));
                return nullptr;
            }
            // Builds the named template first; the lines below then lay this node's own values,
            // components and children over the result. An entry from code has no roots, so n is
            // passed only to fill the parameter.
            o = buildEntry(*sub, sub->roots.empty() ? n : sub->roots.front(), parent, depth + 1);
            if (!o) return nullptr;
            if (n.hasName) o->name = n.name;
        } else {
            o = make(n.name, parent);
        }
        // A plain object takes the value, default or not; an instance takes it only when the file
        // wrote it. An instance without "tag" therefore keeps its template's tag. Layer, active
        // and scale follow the same rule.
        if (n.hasTag || n.templateRef.empty()) o->tag = n.tag;
        if (n.hasLayer || n.templateRef.empty()) o->layer = n.layer;
        if (n.hasActive || n.templateRef.empty()) o->activeSelf_ = n.active;
        o->world().noteStructureChanged();
        if (n.dontDestroyOnLoad) o->dontDestroyOnLoad = true;
        o->transform()->localPosition = n.position;
        o->transform()->localRotation = Quat::Euler(n.euler);
        if (n.hasScale || n.templateRef.empty()) o->transform()->localScale = n.scale;
        for (auto& cd : n.components) {
            auto c = content_.registry().make(cd.type);
            if (!c) {
                ctx.errors.push_back(str(cd.where, ": unknown component type \"", cd.type, "\""));
                continue;
            }
            Fields f(cd.fields, cd.where, ctx);
            // The data is read before the component joins the object, so its fields are set by the
            // time Awake runs.
            c->Deserialize(f);
            o->addComponent(std::move(c));
        }
        // A child that cannot be built has logged its error and is left out; the rest of the tree
        // goes on.
        for (auto& ch : n.children)
            buildNode(ch, o->transform(), ctx, file, depth);
        return o;
    }

    GameObject* make(const std::string& name, Transform* parent) {
        // The world takes ownership; the pointers kept in made_ and returned from here do not own
        // the object.
        GameObject* o = world_.adopt(std::make_unique<GameObject>(world_, name));
        // Set before the object gets a parent or components, so it cannot wake half built.
        o->awakeSuspended_ = true;
        made_.push_back(o);
        if (parent) o->transform()->SetParent(parent, false);
        return o;
    }

    // Runs Awake and OnEnable over everything built, parents first.
    void finish(const std::vector<GameObject*>& roots) {
        // The hold is lifted from all objects before the first refresh, so none is still held back
        // when waking reaches it from its parent.
        for (GameObject* o : made_)
            o->awakeSuspended_ = false;
        // A root is null when it could not be built, and one may already be marked for destruction
        // by the Awake of an earlier root.
        for (GameObject* r : roots)
            if (r && !r->pendingDestroy_) r->refreshLive();
    }

private:
    World& world_;
    const Content& content_;
    std::vector<GameObject*> made_;
};

// Builds the template, places its root and only then lets it wake, so Awake sees the final
// position. The given position and rotation replace those of the template's root; its scale stays.
// An unknown template or a root that cannot be built comes back as an error.
Result<GameObject*> World::tryInstantiate(const std::string& templateName, const Vector3& position,
                                          const Quaternion& rotation, Transform* parent) {
    Scope scope(*this);
    const Content::Entry* e = content_->findTemplate(templateName);
    if (!e) return fail(str("Instantiate: no template \"", templateName, "\""));
    ContentBuilder b(*this, *content_);
    static const TemplateNode none;
    // A code template has no roots and ignores the node, so an empty one is passed.
    GameObject* root = b.buildEntry(*e, e->roots.empty() ? none : e->roots.front(), parent, 0);
    if (!root) return fail(str("Instantiate: template \"", templateName, "\" could not be built"));
    // position and rotation are in world space. Under a parent they go through the world setters;
    // without one, local and world values are the same.
    if (parent) {
        root->transform()->setPosition(position);
        root->transform()->setRotation(rotation);
    } else {
        root->transform()->localPosition = position;
        root->transform()->localRotation = rotation;
    }
    b.finish({root});
    return root;
}

// Builds a scene's objects (used by SceneManager).
bool buildScene(World& world, const Content& content, const std::string& name) {
    // False means only that no scene has this name. A root that fails to build is logged and the
    // result is still true.
    const Content::Entry* e = content.findScene(name);
    if (!e) return false;
    ContentBuilder b(world, content);
    std::vector<GameObject*> roots;
    if (e->code) {
        // A code scene builds into one root object named after the scene.
        static const TemplateNode none;
        roots.push_back(b.buildEntry(*e, none, nullptr, 0));
    } else {
        for (auto& r : e->roots) {
            // A fresh context for each root: paths start at that root, so they cannot reach
            // objects under another root of the scene.
            Fields::Context ctx;
            GameObject* o = b.buildNode(r, nullptr, ctx, e->file, 0);
            if (o)
                for (auto& fix : ctx.fixups)
                    fix(*o);
            for (auto& err : ctx.errors)
                world.log().error(e->file + ": " + err);
            roots.push_back(o);
        }
    }
    // Called once after all roots are built, so an Awake in the first root can already find the
    // objects of the last.
    b.finish(roots);
    return true;
}

}  // namespace sk
