// Templates and scenes from content files: building, references, malformed files, scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/World.h"
#include "support/WorldStepper.h"

namespace sk {
namespace {

// A component with fields of several kinds that the content reader handles: number, whole number,
// text, vector, list of numbers and a reference to another object. The tests load it from JSON to
// check both the values that arrive and the wording of the faults.
class Spinner : public Component {
public:
    SK_COMPONENT(Spinner)
    float speed = 0;
    int count = 1;
    std::string label;
    Vector3 axis{0, 1, 0};
    Ref<Transform> pivot;
    std::vector<float> steps;
    bool awokeWithData = false;
    // The keys given here are the ones that appear in fault messages, such as "(Spinner).speed",
    // so renaming one breaks the expected texts below. The pivot goes through getRef because its
    // JSON value is a path to an object in the same template.
    void Deserialize(Fields& f) override {
        f.get("speed", speed);
        f.get("count", count);
        f.get("label", label);
        f.get("axis", axis);
        f.get("steps", steps);
        f.getRef("pivot", pivot);
    }
    // Notes whether speed and pivot were already filled in when Awake ran. It stays false if Awake
    // comes before the data or before references are resolved.
    void Awake() override { awokeWithData = speed != 0 && pivot; }
};

// Registers Spinner up front, since a template naming an unregistered type fails to load. Each
// call gives a separate Content, so nothing loaded for one test or case shows up in another.
std::shared_ptr<Content> makeContent() {
    auto c = std::make_shared<Content>();
    c->registry().add<Spinner>();
    return c;
}

// The root has no name of its own, so the built object is called after the template. The pivot
// path "Pivot/Tip" starts below the root, and the two child offsets add up to (0, 1, 2).
const char* kCrate = R"({"template": "Crate", "root": {"tag": "Prop", "layer": 3,
  "components": [{"type": "Spinner", "speed": 45, "count": 2, "label": "box", "axis": [1, 0, 0],
                  "steps": [1, 2.5], "pivot": "Pivot/Tip"}],
  "children": [{"name": "Pivot", "position": [0, 1, 0], "children": [{"name": "Tip", "position": [0, 0, 2]}]}]}})";

TEST(ContentTemplates, BuildFromJsonWithDataAndReferencesBeforeAwake) {
    auto content = makeContent();
    ASSERT_TRUE(content->loadText(kCrate, "crate.json").ok());
    World w({.name = "w", .seed = 1, .content = content});
    // The 90 degree turn about y carries the tip's offset (0, 1, 2) to (2, 1, 0). Adding the
    // position (5, 0, 0) puts it at (7, 1, 0), which the checks on tip rely on.
    GameObject* o = w.instantiate("Crate", {5, 0, 0}, Quat::Euler(0, 90, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name, "Crate");
    EXPECT_EQ(o->tag, "Prop");
    EXPECT_EQ(o->layer, 3);
    EXPECT_EQ(o->templateName(), "Crate");
    auto* s = o->GetComponent<Spinner>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->speed, 45);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(s->label, "box");
    EXPECT_EQ(s->steps, (std::vector<float>{1, 2.5f}));
    EXPECT_TRUE(s->awokeWithData);
    ASSERT_TRUE(s->pivot);
    Vector3 tip = s->pivot->position();
    EXPECT_NEAR(tip.x, 7, 1e-4);
    EXPECT_NEAR(tip.y, 1, 1e-4);
    // An unknown template yields null and a logged error.
    EXPECT_EQ(w.instantiate("Nothing"), nullptr);
    EXPECT_TRUE(w.log().contains("no template \"Nothing\"", LogLevel::Error));
}

TEST(ContentTemplates, MalformedFilesNameTheFileAndField) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each expected text is only a part of the full error. It spells out the route to the fault:
    // list index, component type in brackets, then the field. The key "positon" must stay
    // misspelled, because that case is about unknown keys.
    const Case cases[] = {
        {"{not json", "bad.json: not valid JSON"},
        {R"({"template": "X"})", "bad.json: \"root\": missing"},
        {R"({"template": "", "root": {}})", "bad.json: \"template\": expected a non-empty name"},
        {R"({"template": "X", "root": {"components": [{"type": "Nope"}]}})",
         "bad.json: root.components[0](Nope): unknown component type \"Nope\""},
        {R"({"template": "X", "root": {"components": [{"type": "Spinner", "speed": "fast"}]}})",
         "bad.json: root.components[0](Spinner).speed: expected a number"},
        {R"({"template": "X", "root": {"components": [{"type": "Spinner", "count": 1.5}]}})",
         "root.components[0](Spinner).count: expected a whole number"},
        {R"({"template": "X", "root": {"components": [{"type": "Spinner", "axis": [1, 2]}]}})",
         "root.components[0](Spinner).axis: expected [x, y, z]"},
        {R"({"template": "X", "root": {"components": [{"type": "Spinner", "pivot": "Missing"}]}})",
         "root.components[0](Spinner).pivot: no object \"Missing\" in this template"},
        {R"({"template": "X", "root": {"children": [{"positon": [0, 0, 0]}]}})",
         "root.children[0].positon: unknown key"},
        {R"({"template": "X", "root": {"layer": 40}})", "root.layer: must be 0..31"},
        {R"({"scene": "S", "objects": {}})", "\"objects\": expected a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto content = makeContent();
        Status s = content->loadText(c.text, "bad.json");
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find(c.expected), std::string::npos) << s.error();
        // A failed load must leave no half-built template behind.
        EXPECT_FALSE(content->hasTemplate("X"));
    }
}

TEST(ContentTemplates, LoadDirectoryReadsTemplatesScenesAndData) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs in parallel processes out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("sk-content-" + std::to_string(::getpid()));
    // The folders must exist first, because ofstream does not create them.
    fs::create_directories(dir / "weapons");
    // The unnamed stream closes at the end of the statement, so the file is fully written before
    // the directory is loaded.
    std::ofstream(dir / "crate.json") << kCrate;
    std::ofstream(dir / "weapons" / "pistol.json") << R"({"weaponName": "Pistol", "damage": 20})";
    // Entry 0 is valid and entry 1 names a missing template, which is why the error below points
    // at objects[1].
    std::ofstream(dir / "yard.json") << R"({"scene": "Yard", "objects": [{"template": "Crate", "name": "c1"},
        {"name": "Broken", "template": "Ghost"}]})";
    auto content = makeContent();
    Status s = content->loadDirectory(dir);
    ASSERT_FALSE(s.ok());  // the scene names a template that does not exist
    EXPECT_NE(s.error().find("objects[1].template: no template \"Ghost\""), std::string::npos) << s.error();
    // One bad scene does not discard the rest: the crate template and the pistol data are still
    // there. The pistol file has neither a template nor a scene key and is stored under its
    // relative path without ".json".
    ASSERT_NE(content->data("weapons/pistol"), nullptr);
    EXPECT_TRUE(content->hasTemplate("Crate"));
    EXPECT_FALSE(content->loadDirectory(dir / "nowhere").ok());
    // The sprite table: the PNG pictures under textures/, by their paths there without ".png".
    fs::create_directories(dir / "textures" / "icons");
    // Only the first two should be listed: notes.txt has the wrong extension and the last picture
    // lies outside textures. The files hold just "x", so the names must come from the paths and
    // not from reading a picture.
    for (const char* f :
         {"textures/hitMark.png", "textures/icons/7.png", "textures/notes.txt", "hitMark.png"})
        std::ofstream(dir / f) << "x";
    // The status is dropped because the broken scene still makes this load fail; the sprite names
    // are gathered all the same.
    auto withSprites = makeContent();
    (void)withSprites->loadDirectory(dir);
    EXPECT_EQ(withSprites->spriteNames(), (std::set<std::string>{"hitMark", "icons/7"}));
    EXPECT_FALSE(withSprites->hasSprite("icons/8"));
    EXPECT_TRUE(makeContent()->spriteNames().empty());
    fs::remove_all(dir);
}

// Data tables are read through the same checked reader as template data: values of the right kind
// come out, faults are named by table and field, and a table that is not there gives no reader.
TEST(ContentTables, ReadThroughTheCheckedReader) {
    Content content;
    ASSERT_TRUE(content
                    .loadText(R"({"title": "Depot", "rounds": 3, "spawn": [1, 2, 3], "names": ["a", 4, "c"],
                                  "speed": "fast", "entries": [{"id": 1}, 2]})",
                              "depot.json", "maps/depot")
                    .ok());
    // Faults met while reading collect here. Both lookups share it, and the missing table adds
    // nothing, as the later check for no errors shows.
    Fields::Context context;
    EXPECT_FALSE(content.table("maps/nowhere", context).has_value());
    std::optional<Fields> t = content.table("maps/depot", context);
    ASSERT_TRUE(t.has_value());
    std::string title;
    int rounds = 0;
    Vector3 spawn;
    EXPECT_TRUE(t->get("title", title));
    EXPECT_TRUE(t->get("rounds", rounds));
    EXPECT_TRUE(t->get("spawn", spawn));
    EXPECT_EQ(title, "Depot");
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(spawn.z, 3);
    EXPECT_TRUE(context.errors.empty());
    // A list keeps its places: an entry that is not text reads as nothing, not as the next one.
    EXPECT_TRUE(t->isList("names"));
    EXPECT_FALSE(t->isList("title"));
    EXPECT_FALSE(t->isList("absent"));
    ASSERT_EQ(t->arraySize("names"), 3u);
    EXPECT_EQ(t->textAt("names", 0), "a");
    EXPECT_EQ(t->textAt("names", 1), std::nullopt);
    EXPECT_EQ(t->textAt("names", 2), "c");
    EXPECT_EQ(t->textAt("names", 3), std::nullopt);
    EXPECT_EQ(t->textAt("title", 0), std::nullopt);
    // Faults name the table and the field.
    float speed = 0;
    EXPECT_FALSE(t->get("speed", speed));
    // An element reader carries its own place in the table, so faults inside it can be located.
    EXPECT_EQ(t->element("entries", 0).where(), "maps/depot.entries[0]");
    // Called only for the fault it records: entry 1 is the number 2, not an object.
    t->element("entries", 1);
    // The exact list also proves that the isList and textAt calls above recorded no faults when
    // they found nothing.
    EXPECT_EQ(context.errors, (std::vector<std::string>{"maps/depot.speed: expected a number",
                                                        "maps/depot.entries[1]: expected an object"}));
}

TEST(Scenes, LoadingReplacesObjectsButKeepsMarkedOnes) {
    auto content = makeContent();
    ASSERT_TRUE(content->loadText(kCrate, "crate.json").ok());
    ASSERT_TRUE(content
                    ->loadText(R"({"scene": "Main", "objects": [{"name": "Lobby", "tag": "Network"},
                    {"template": "Crate", "name": "crate1", "position": [1, 2, 3]}]})",
                               "main.json")
                    .ok());
    // A scene can also be built by a function, which receives the scene's root object. That root
    // is named after the scene, as the lookup by tag below confirms.
    content->addScene("Map1", [](GameObject& root) { root.tag = "Network"; });
    World w({.name = "w", .seed = 1, .content = content});
    GameObject* keeper = w.createObject("Keeper");
    keeper->dontDestroyOnLoad = true;
    GameObject* loser = w.createObject("Loser");
    // The Ref turns false once its object is destroyed, which the plain pointer could not tell.
    Ref<GameObject> loserRef(loser);
    std::vector<std::string> loaded;
    w.scenes().onSceneLoaded([&](const std::string& n) { loaded.push_back(n); });

    ASSERT_TRUE(w.scenes().loadScene("Main"));  // between frames: at once
    EXPECT_FALSE(loserRef);
    EXPECT_NE(w.find("Keeper"), nullptr);
    ASSERT_NE(w.find("crate1"), nullptr);
    EXPECT_NEAR(w.find("crate1")->transform()->position().z, 3, 1e-5);
    EXPECT_EQ(w.scenes().activeSceneName(), "Main");

    auto op = w.scenes().loadSceneAsync("Map1");
    ASSERT_NE(op, nullptr);
    // One step is not enough to finish the asynchronous load, and until it is done the old scene
    // remains the active one.
    w.step(0.02f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(w.scenes().activeSceneName(), "Main");
    test::stepUntil(
        w, [&] { return op->isDone; }, 1.0);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(w.scenes().activeSceneName(), "Map1");
    EXPECT_EQ(w.find("crate1"), nullptr);
    EXPECT_NE(w.find("Keeper"), nullptr);
    // Main's Lobby carried the same tag, so finding Map1 here shows that the old scene's object no
    // longer answers the search.
    EXPECT_EQ(w.findWithTag("Network")->name, "Map1");
    EXPECT_EQ(loaded, (std::vector<std::string>{"Main", "Map1"}));

    // A failed load leaves the current scene active.
    EXPECT_FALSE(w.scenes().loadScene("Nowhere"));
    EXPECT_EQ(w.scenes().activeSceneName(), "Map1");
}

TEST(Instantiate, CopiesAnObjectTreeWithCopyableComponents) {
    // A small component whose value tells whether the copy took its data along.
    struct Tag : Component {
        SK_COMPONENT(Tag)
        int value = 0;
    };
    World w;
    GameObject* o = w.createObject("orig");
    o->AddComponent<Tag>()->value = 7;
    // The child gets a different value, 8 against 7, so a mix-up between the two levels would
    // show.
    w.createObject("kid", o->transform())->AddComponent<Tag>()->value = 8;
    GameObject* copy = w.instantiate(*o, {1, 0, 0}, Quat::identity);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "orig(Clone)");
    EXPECT_EQ(copy->GetComponent<Tag>()->value, 7);
    // Asserted because GetChild(0) below needs the child to exist.
    ASSERT_EQ(copy->transform()->childCount(), 1);
    EXPECT_EQ(copy->transform()->GetChild(0)->gameObject()->GetComponent<Tag>()->value, 8);
    // The copy must own a separate component; equal values alone would also pass if both objects
    // shared one.
    EXPECT_NE(copy->GetComponent<Tag>(), o->GetComponent<Tag>());
}

}  // namespace
}  // namespace sk
