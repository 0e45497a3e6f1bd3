// Asset bundles: loading and checking files, building templates with their components, unloading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/bundle.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/support/log.h"
#include "tests/support/temp_folder.h"

using namespace engine;

namespace {

std::vector<std::string>* journal = nullptr;

// Records when it awakes and what it could see then: its field and a linked object.
class Probe : public Component {
 public:
  // Reads value and link at the moment of the call, so the text shows whether the bundle filled
  // them in before awake() ran.
  void awake() override {
    if (journal) journal->push_back(object().name() + ".awake value=" + std::to_string(value) +
                                    " link=" + (link ? link->name() : "none"));
  }
  void on_enable() override {
    if (journal) journal->push_back(object().name() + ".on_enable");
  }
  int value = 0;
  Ref<Object> link;
};

// The root's Probe links to an object two levels below it, so the link can be filled in only once
// the children exist. Both cubes come from the prototype piece; the second gives a components list
// of its own, which shows whether lists are merged or replaced.
const char* kBundle = R"J({
  "bundle": "soap3", "version": 1,
  "materials": {"body": {"shader": "Custom/Soap", "color": [1, 0.5, 0.25, 1], "floats": {"_Shininess": 0.5}}},
  "prototypes": {"piece": {"tag": "box", "layer": 10,
                           "components": [{"type": "BoxCollider", "size": [0.2, 0.1, 0.3]},
                                          {"type": "Rigidbody", "isKinematic": true, "constraints": 126},
                                          {"type": "MeshRenderer", "material": "body"}]}},
  "assets": {"Soap3.prefab": {
    "name": "Soap3", "rotation": [0, 90, 0],
    "components": [{"type": "Probe", "value": 7, "link": "layer1/Cube (1)"}],
    "children": [
      {"name": "layer1", "position": [0, 1, 0], "components": [{"type": "Probe", "link": "./Cube"}], "children": [
        {"name": "Cube", "proto": "piece", "position": [-0.5, 0, 0]},
        {"name": "Cube (1)", "proto": "piece", "position": [0.5, 0, 0],
         "components": [{"type": "BoxCollider", "isTrigger": true, "enabled": false}]}]},
      {"name": "Plane2", "active": false, "scale": [2, 1, 2]}]}}
})J";

// Keeps an engine, a log capture and a folder for each test. The component factory, the stderr
// switch and the journal pointer are shared by the whole program, so TearDown puts back each one
// that SetUp changes.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::set_stderr_enabled(false);
    journal = &lines_;
    ComponentFactory::add("Probe", [](Object& o, const Json& f) -> Component* {
      auto* p = o.add_component<Probe>();
      p->value = f.value("value", 0);
      // Link paths resolve against the bundle being built, so current() can be used here only
      // because the factory runs during instantiate(); afterwards it is null. A path that begins
      // with "./" needs &o as its start.
      if (f.contains("link")) p->link = BundleContext::current()->find(f["link"].get<std::string>(), &o);
      return p;
    });
  }
  void TearDown() override {
    ComponentFactory::remove("Probe");
    journal = nullptr;
    log::set_stderr_enabled(true);
  }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    auto p = folder_.path() / name;
    // Binary mode keeps the bytes as given. Writing to an existing name replaces the file, and the
    // temporary stream closes it before the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  Engine engine_;
  LogCapture log_;
  std::vector<std::string> lines_;
  test_support::TempFolder folder_;
};

TEST_F(BundleTest, BuildsTheTreeWithPrototypesComponentsAndSharedMaterials) {
  auto b = AssetBundle::load(write("soap3", kBundle));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name(), "soap3");
  EXPECT_TRUE(b->has("Soap3.prefab"));
  EXPECT_FALSE(b->has("soap3.prefab"));  // asset names keep their case
  EXPECT_EQ(b->asset_names(), std::vector<std::string>{"Soap3.prefab"});

  Object* soap = b->instantiate("Soap3.prefab");
  ASSERT_TRUE(soap);
  EXPECT_EQ(soap->name(), "Soap3");
  EXPECT_NEAR(soap->transform().local_euler_angles().y, 90.0f, 1e-3f);
  ASSERT_EQ(soap->child_count(), 2);
  Object* layer1 = soap->find_child("layer1");
  ASSERT_TRUE(layer1);
  ASSERT_EQ(layer1->child_count(), 2);
  Object* cube = layer1->child(0);
  EXPECT_EQ(cube->tag(), "box");
  EXPECT_EQ(cube->layer(), 10);
  EXPECT_EQ(cube->transform().local_position(), glm::vec3(-0.5f, 0, 0));
  auto* box = cube->get_component<BoxCollider>();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), glm::vec3(0.2f, 0.1f, 0.3f));
  auto* body = cube->get_component<Rigidbody>();
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->is_kinematic());
  EXPECT_TRUE(has_constraint(body->constraints(), RigidbodyConstraints::FreezeAll));

  // The object's own members replace the prototype's: the second cube has only its trigger.
  Object* cube1 = layer1->child(1);
  EXPECT_EQ(cube1->tag(), "box");
  // One component, not four: the cube's own list replaces the prototype's whole list. The tag is
  // not given on the cube, so it still comes from the prototype.
  ASSERT_EQ(cube1->components().size(), 1u);
  auto* trigger = cube1->get_component<BoxCollider>();
  EXPECT_TRUE(trigger->is_trigger());
  EXPECT_FALSE(trigger->enabled());

  Object* plane = soap->find_child("Plane2");
  EXPECT_FALSE(plane->active_self());
  EXPECT_EQ(plane->transform().local_scale(), glm::vec3(2, 1, 2));

  auto m = cube->get_component<MeshRenderer>()->shared_material();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shader_name(), "Custom/Soap");
  EXPECT_EQ(m->color(), Color(1, 0.5f, 0.25f, 1));
  EXPECT_FLOAT_EQ(m->get_float("_Shininess"), 0.5f);
  // The renderer holds the bundle's own material, not a copy, so a change to it reaches the
  // instances that use it.
  EXPECT_EQ(m, b->material("body"));

  // A second copy shares the bundle's material with the first.
  Object* again = b->instantiate("Soap3.prefab");
  EXPECT_EQ(again->find_child("layer1")->child(0)->get_component<MeshRenderer>()->shared_material(), m);
}

TEST_F(BundleTest, ComponentsAwakeWithTheirFieldsAndLinksInPlace) {
  auto b = AssetBundle::load_from_text(kBundle, "memory");
  ASSERT_TRUE(b);
  Object* parent = engine_.create_object("Table");
  Object* soap = b->instantiate("Soap3.prefab", glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), parent);
  // No frame is stepped: awake() and on_enable() have run by the time instantiate() returns,
  // parent before child, with both calls on one object before the next object's.
  ASSERT_TRUE(soap);
  EXPECT_EQ(soap->parent(), parent);
  EXPECT_TRUE(soap->active_self());
  EXPECT_EQ(soap->transform().position(), glm::vec3(1, 2, 3));
  // Paths start at the root, or with "./" at the component's own object.
  EXPECT_EQ(lines_, (std::vector<std::string>{"Soap3.awake value=7 link=Cube (1)", "Soap3.on_enable",
                                              "layer1.awake value=0 link=Cube", "layer1.on_enable"}));
  EXPECT_EQ(BundleContext::current(), nullptr);
}

TEST_F(BundleTest, AnInactiveRootAwakesOnlyWhenActivated) {
  std::string text = kBundle;
  // The 16 characters replaced are the whole of "name": "Soap3", with its comma. The text occurs
  // once, since the bundle's own name has a small s.
  text.replace(text.find("\"name\": \"Soap3\","), 16, "\"name\": \"Soap3\", \"active\": false,");
  auto b = AssetBundle::load_from_text(text, "memory");
  ASSERT_TRUE(b);
  Object* soap = b->instantiate("Soap3.prefab");
  ASSERT_TRUE(soap);
  EXPECT_FALSE(soap->active_self());
  EXPECT_TRUE(lines_.empty());
  soap->set_active(true);
  EXPECT_EQ(lines_.size(), 4u);
}

TEST_F(BundleTest, MissingOrMalformedFilesGiveNullAndAClearLine) {
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    const char* line;
  };
  const std::vector<Case> cases = {
      {"missing", "", "AssetBundle: no bundle file at '"},
      {"not json", "{\"assets\": ", "is not valid JSON"},
      {"not an object", "[1, 2]", "is malformed: not a JSON object"},
      {"no assets", "{\"bundle\": \"x\"}", "is malformed: no 'assets' object"},
      {"asset not an object", "{\"assets\": {\"A.prefab\": 3}}", "the asset 'A.prefab' is not an object"},
      {"unknown version", "{\"version\": 2, \"assets\": {}}", "unknown version"},
      {"bad materials", "{\"materials\": [], \"assets\": {}}", "'materials' is not an object"},
  };
  for (const Case& c : cases) {
    log_.clear();
    // The cases write the same file name in turn, and an empty text stands for no file; the log is
    // cleared first so that a line from the case before cannot match.
    std::filesystem::path p = c.text.empty() ? folder_.path() / "absent" : write("bad", c.text);
    EXPECT_EQ(AssetBundle::load(p), nullptr) << c.what;
    bool found = false;
    for (const auto& l : log_.texts(LogLevel::Error)) found = found || l.find(c.line) != std::string::npos;
    EXPECT_TRUE(found) << c.what;
  }
  EXPECT_EQ(AssetBundle::load(folder_.path()), nullptr);  // a folder is not a bundle
}

TEST_F(BundleTest, BadValuesInsideAnAssetAreLoggedAndSkipped) {
  const char* text = R"({"assets": {"A.prefab": {"name": "A", "layer": "no such layer", "position": [1, "x", 3],
    "components": [{"type": "Unknown"}, {"size": [1, 2, 3]}, {"type": "BoxCollider", "size": "big"},
                   {"type": "MeshRenderer", "material": "missing"}],
    "children": [{"name": "B", "proto": "nothing"}, 5]}}})";
  auto b = AssetBundle::load_from_text(text, "memory");
  ASSERT_TRUE(b);
  Object* a = b->instantiate("A.prefab");
  ASSERT_TRUE(a);
  // A bad value leaves the default in place while the rest of the object is built: layer 0, size
  // 1. A position with one bad number is dropped whole, so x is 0 and not 1.
  EXPECT_EQ(a->layer(), 0);
  EXPECT_EQ(a->transform().local_position(), glm::vec3(0.0f));
  EXPECT_EQ(a->get_component<BoxCollider>()->size(), glm::vec3(1.0f));
  EXPECT_TRUE(a->get_component<MeshRenderer>());
  // B is built without its missing prototype; the number 5 is skipped, which leaves one child.
  EXPECT_EQ(a->child_count(), 1);
  EXPECT_TRUE(log_.contains("ComponentFactory: no component type 'Unknown' (on 'A')"));
  EXPECT_TRUE(log_.contains("AssetBundle 'memory': no prototype 'nothing'"));
  EXPECT_TRUE(log_.contains("MeshRenderer: no material 'missing'"));
  EXPECT_TRUE(log_.contains("AssetBundle 'memory': object 'A': no layer named 'no such layer'"));
  EXPECT_EQ(b->instantiate("Missing.prefab"), nullptr);
  EXPECT_TRUE(log_.contains("AssetBundle 'memory' has no asset 'Missing.prefab'"));
}

// The lines about a description come with every build, in the order the tree is walked, and a
// layer name is looked up at each build.
TEST_F(BundleTest, EachBuildReportsTheDescriptionsFaultsInTreeOrder) {
  const char* text = R"({"prototypes": {"p": {"scale": "wide", "proto": "gone"}},
    "assets": {"A.prefab": {"name": "A", "active": 1, "layer": "later layer", "rotation": [1],
      "children": [{"name": "B", "proto": "p", "active": "no"}, 7, {"name": "C", "layer": -3, "components": {}}]}}})";
  auto b = AssetBundle::load_from_text(text, "mem");
  ASSERT_TRUE(b);
  // A prototype's faults come when an object uses it. For B that means the missing prototype named
  // by p first, then the scale from p, then B's own active.
  const std::vector<std::string> expected = {
      "AssetBundle 'mem': 'active' is not true or false",
      "AssetBundle 'mem': object 'A': no layer named 'later layer'",
      "AssetBundle 'mem': object 'A': 'rotation' is not three numbers",
      "AssetBundle 'mem': no prototype 'gone'",
      "AssetBundle 'mem': object 'B': 'scale' is not three numbers",
      "AssetBundle 'mem': object 'B': 'active' is not true or false",
      "AssetBundle 'mem': object 'A': a child is not an object",
      "AssetBundle 'mem': object 'C': 'layer' is not a layer",
      "AssetBundle 'mem': object 'C': 'components' is not a list",
  };
  // The second round shows that the lines are neither used up by the first build nor doubled by
  // it.
  for (int round = 0; round < 2; ++round) {
    log_.clear();
    Object* a = b->instantiate("A.prefab");
    ASSERT_TRUE(a);
    EXPECT_EQ(log_.texts(LogLevel::Error), expected) << "build " << round;
    EXPECT_EQ(a->layer(), 0);
    EXPECT_EQ(a->child_count(), 2);
  }
  // Layer names are set through a static call and outlast this test. The old name is put back
  // right after the build, ahead of the assertion, because a failed ASSERT leaves the function at
  // once.
  const std::string kept = Physics::layer_name(21);
  Physics::set_layer_name(21, "later layer");
  log_.clear();
  Object* a = b->instantiate("A.prefab");
  Physics::set_layer_name(21, kept);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->layer(), 21);
  std::vector<std::string> without_layer = expected;
  // Entry 1 is the line about the layer, the only one that goes away once the name is known; this
  // depends on the order of the list above.
  without_layer.erase(without_layer.begin() + 1);
  EXPECT_EQ(log_.texts(LogLevel::Error), without_layer);
}

TEST_F(BundleTest, ATooDeepTreeStopsWithALine) {
  std::string tree = "{\"name\": \"leaf\"}";
  // Each round wraps the tree so far in one more object, which puts the leaf below 100 levels of
  // n. The build stops somewhere within those levels, logs the object it stopped at and still
  // returns the root.
  for (int i = 0; i < 100; ++i) tree = "{\"name\": \"n\", \"children\": [" + tree + "]}";
  auto b = AssetBundle::load_from_text("{\"assets\": {\"Deep.prefab\": " + tree + "}}", "memory");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->instantiate("Deep.prefab"));
  EXPECT_TRUE(log_.contains("AssetBundle 'memory': object 'n': the object tree is too deep"));
}

TEST_F(BundleTest, UnloadWithObjectsDestroysEveryCopyAtTheEndOfTheFrame) {
  auto b = AssetBundle::load_from_text(kBundle, "memory");
  ASSERT_TRUE(b);
  Ref<Object> first = b->instantiate("Soap3.prefab");
  Ref<Object> second = b->instantiate("Soap3.prefab");
  engine_.destroy(second.get());
  engine_.step();
  // A Ref turns empty once its object is destroyed. The bundle drops the object from its live list
  // as well, so unload(true) has only the first copy left to destroy.
  EXPECT_FALSE(second);
  EXPECT_EQ(b->live_objects().size(), 1u);

  b->unload(true);
  EXPECT_TRUE(b->is_unloaded());
  EXPECT_FALSE(b->has("Soap3.prefab"));
  EXPECT_TRUE(first);  // destruction takes effect at the end of the frame
  engine_.step();
  EXPECT_FALSE(first);
  EXPECT_EQ(b->instantiate("Soap3.prefab"), nullptr);
  b->unload(true);  // a second unload does nothing
}

TEST_F(BundleTest, UnloadWithoutObjectsKeepsTheCopies) {
  auto b = AssetBundle::load_from_text(kBundle, "memory");
  ASSERT_TRUE(b);
  Ref<Object> soap = b->instantiate("Soap3.prefab");
  // unload(false) leaves the copies to the engine; the step afterwards would carry out a pending
  // destruction if there were one.
  b->unload(false);
  engine_.step();
  ASSERT_TRUE(soap);
  // The copy keeps its material although the bundle forgot it.
  EXPECT_TRUE(soap->find_child("layer1")->child(0)->get_component<MeshRenderer>()->shared_material());
}

TEST_F(BundleTest, EachLoadReadsTheFileAsItIsNow) {
  const auto p = write("soap3", kBundle);
  auto first = AssetBundle::load(p);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->instantiate("Soap3.prefab")->name(), "Soap3");

  // Same length, so neither the size nor (within one clock tick) the time tells the change.
  std::string changed = kBundle;
  // Each replacement has the length of the text it replaces. The first pattern includes the
  // following key so that it finds the root object's name, and the second changes the size in the
  // prototype, so both parts of the file are checked for being read again.
  for (auto [from, to] : {std::pair{"\"Soap3\", \"rotation\"", "\"Soap4\", \"rotation\""},
                          std::pair{"[0.2, 0.1, 0.3]", "[0.4, 0.1, 0.3]"}})
    changed.replace(changed.find(from), std::string_view(from).size(), to);
  write("soap3", changed);
  auto second = AssetBundle::load(p);
  ASSERT_TRUE(second);
  Object* soap = second->instantiate("Soap3.prefab");
  EXPECT_EQ(soap->name(), "Soap4");
  EXPECT_EQ(soap->find_child("layer1")->child(0)->get_component<BoxCollider>()->size(), glm::vec3(0.4f, 0.1f, 0.3f));

  write("soap3", "{\"assets\": 3}");
  EXPECT_EQ(AssetBundle::load(p), nullptr);
  std::filesystem::remove(p);
  EXPECT_EQ(AssetBundle::load(p), nullptr);
  EXPECT_TRUE(second->instantiate("Soap3.prefab"));  // a bundle already loaded keeps its contents
}

TEST_F(BundleTest, LoadsOfOneFileShareNothingThatChanges) {
  const auto p = write("soap3", kBundle);
  auto a = AssetBundle::load(p);
  auto b = AssetBundle::load(p);
  ASSERT_TRUE(a && b);
  // Each load makes its own materials, unlike the copies made from one bundle, which share them.
  ASSERT_NE(a->material("body"), b->material("body"));
  a->material("body")->set_color(Color(0, 0, 0, 1));
  EXPECT_EQ(b->material("body")->color(), Color(1, 0.5f, 0.25f, 1));

  Ref<Object> from_a = a->instantiate("Soap3.prefab");
  // Changes a component on a built copy. The description it was built from must stay as it was,
  // which the sizes checked below would show if it did not.
  from_a->find_child("layer1")->child(0)->get_component<BoxCollider>()->set_size(glm::vec3(9.0f));
  a->unload(true);
  engine_.step();
  EXPECT_FALSE(from_a);

  // Loaded after the first bundle was changed and unloaded, so c shows whether anything of a was
  // kept for the next load of the same path.
  auto c = AssetBundle::load(p);
  for (AssetBundle* bundle : {b.get(), c.get()}) {
    ASSERT_TRUE(bundle);
    Object* soap = bundle->instantiate("Soap3.prefab");
    ASSERT_TRUE(soap);
    Object* layer1 = soap->find_child("layer1");
    ASSERT_EQ(layer1->child_count(), 2);
    EXPECT_EQ(layer1->child(0)->get_component<BoxCollider>()->size(), glm::vec3(0.2f, 0.1f, 0.3f));
    EXPECT_EQ(layer1->child(0)->components().size(), 3u);
    // live_objects counts one entry for a whole copy, although the copy holds five objects.
    EXPECT_EQ(bundle->live_objects().size(), 1u);
  }
}

}  // namespace
