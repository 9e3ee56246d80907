// Content: the component types the game knows, the templates objects are built from, the scenes, and
// the data tables read from content/ (JSON). Loading checks everything and names the file and field
// of every fault.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/AnimationCurve.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Result.h"

namespace sk {

class Component;
class GameObject;
class Transform;

template <class T, class G>
void assignComponent(Ref<T>& out, G* object) {
    out = object ? object->template GetComponent<T>() : nullptr;
}

// Makes components by type name.
// Each subsystem adds its own types once, through its register function (registerPlayerComponents...).
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    // A type declared with SK_COMPONENT, under the name it declares.
    template <class T>
    void add() {
        add<T>(T::componentName());
    }
    // Adding a second, different type under a name already taken is a bug (one subsystem's type would
    // silently stand in for another's in every template) and stops the program; adding the same type
    // again changes nothing.
    template <class T>
    void add(const std::string& typeName) {
        claim(typeName, &typeid(T));
        factories_[typeName] = [] { return std::make_unique<T>(); };
    }
    void add(const std::string& typeName, Factory factory) {
        claim(typeName, nullptr);
        factories_[typeName] = std::move(factory);
    }
    bool has(const std::string& typeName) const { return factories_.count(typeName) > 0; }
    std::unique_ptr<Component> make(const std::string& typeName) const;
    std::vector<std::string> names() const;

private:
    void claim(const std::string& typeName, const std::type_info* type);
    std::map<std::string, Factory> factories_;
    std::map<std::string, const std::type_info*> types_;
};

// Reads one component's template data. Fields that are absent keep their defaults; a field of the
// wrong kind is reported with the file and the path of the field.
class Fields {
public:
    struct Context {
        std::vector<std::string> errors;
        // Object references inside the template, resolved once the whole tree exists.
        std::vector<std::function<void(GameObject& root)>> fixups;
        bool dryRun = false;
        std::function<bool(const std::string& path)> pathExists;
    };

    Fields(const nlohmann::json& json, std::string where, Context& context);

    bool has(std::string_view key) const;
    bool get(std::string_view key, bool& out);
    bool get(std::string_view key, int& out);
    bool get(std::string_view key, float& out);
    bool get(std::string_view key, double& out);
    bool get(std::string_view key, std::string& out);
    bool get(std::string_view key, Vector2& out);
    bool get(std::string_view key, Vector3& out);
    bool get(std::string_view key, Vector4& out);         // colours too: [r, g, b] or [r, g, b, a]
    bool get(std::string_view key, Quaternion& out);      // Euler angles [x, y, z]
    bool get(std::string_view key, AnimationCurve& out);  // [[time, value], ...] or [{time, value, in, out}]
    template <class E>
    requires std::is_enum_v<E>
    bool get(std::string_view key, E& out) {
        int v = static_cast<int>(out);
        if (!get(key, v)) return false;
        out = static_cast<E>(v);
        return true;
    }
    bool get(std::string_view key, std::vector<int>& out);
    bool get(std::string_view key, std::vector<float>& out);
    bool get(std::string_view key, std::vector<std::string>& out);
    bool get(std::string_view key, std::vector<Vector3>& out);
    // A reference to an object of the same template, by path from its root ("" or null: none).
    void getRef(std::string_view key, Ref<GameObject>& out);
    void getRef(std::string_view key, Ref<Transform>& out);
    // A component on a referenced object: out is filled in once the tree exists.
    template <class T>
    void getComponentRef(std::string_view key, Ref<T>& out) {
        auto holder = std::make_shared<Ref<GameObject>>();
        getRef(key, *holder);
        addFixup([holder, &out](GameObject&) { assignComponent(out, holder->get()); });
    }
    void addFixup(std::function<void(GameObject& root)> fixup);

    Fields child(std::string_view key);
    // True when the field is a list (of anything).
    bool isList(std::string_view key) const;
    // True when the field is a text (not a number, a list or an object).
    bool isText(std::string_view key) const;
    // The element count of an array field, 0 when absent.
    size_t arraySize(std::string_view key) const;
    // One element of a list field as text; nothing when it is absent or not a string.
    std::optional<std::string> textAt(std::string_view key, size_t index) const;
    Fields element(std::string_view key, size_t index);
    const nlohmann::json& json() const { return *json_; }
    const std::string& where() const { return where_; }
    void error(std::string_view key, std::string_view message);

private:
    bool resolvePath(std::string_view key, std::string& path);
    const nlohmann::json* json_;
    std::string where_;
    Context* context_;
};

// Builds the object trees of templates and scenes.
struct TemplateNode;

class Content {
public:
    using CodeTemplate = std::function<void(GameObject& root)>;

    Content();
    ~Content();

    ComponentRegistry& registry() { return registry_; }
    const ComponentRegistry& registry() const { return registry_; }

    // Reads every .json file under dir: a file with "template" is a template, one with "scene" a scene,
    // anything else a data table named by its path below dir without ".json" ("weapons/ak").
    // Component types must be registered first; every component's data is checked.
    Status loadDirectory(const std::filesystem::path& dir);
    // One file's text, named for messages.
    Status loadText(const std::string& text, const std::string& fileName, const std::string& dataName = {});

    // A template made in code: the builder fills in the root object.
    void addTemplate(const std::string& name, CodeTemplate build);
    void addScene(const std::string& name, CodeTemplate build);
    bool hasTemplate(const std::string& name) const;
    bool hasScene(const std::string& name) const;
    std::vector<std::string> templateNames() const;
    std::vector<std::string> sceneNames() const;

    // The sprites that ship: every PNG picture under the content folder's "textures/", by its path
    // there without ".png" ("hitMark", "icons/7"), the names the GUI draws pictures by. Empty for
    // content that was not loaded from a folder (code-built test content), which knows no sprites.
    void addSprite(const std::string& name);
    bool hasSprite(const std::string& name) const { return sprites_.count(name) > 0; }
    const std::set<std::string>& spriteNames() const { return sprites_; }

    // A data table through the checked reader: its faults land in `context.errors`, named
    // "<table>.<field>". Nothing when there is no such table.
    std::optional<Fields> table(const std::string& name, Fields::Context& context) const;
    // A data table as parsed, or null (for the engine's own readers; the game reads through table()).
    const nlohmann::json* data(const std::string& name) const;
    std::vector<std::string> dataNames(std::string_view prefix = {}) const;

    // Internal to the world: build a template or scene into `world`.
    struct Entry;
    const Entry* findTemplate(const std::string& name) const;
    const Entry* findScene(const std::string& name) const;

    // The repository's content/ folder (the SKIRMISH_CONTENT variable overrides it).
    static std::filesystem::path defaultDirectory();

private:
    Status addParsed(const nlohmann::json& doc, const std::string& fileName, const std::string& dataName);
    ComponentRegistry registry_;
    std::map<std::string, std::shared_ptr<Entry>> templates_;
    std::map<std::string, std::shared_ptr<Entry>> scenes_;
    std::map<std::string, std::shared_ptr<nlohmann::json>> data_;
    std::set<std::string> sprites_;
};

}  // namespace sk
