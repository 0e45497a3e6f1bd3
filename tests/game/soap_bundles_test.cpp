// The bar bundles: the committed files are exactly what the generator writes, every template the
// spawner can ask for is there under its lower-case bundle name, and each bar holds what the
// bar component, the blade and the spawner look up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "game/knife/Key.h"
#include "soap_test_support.h"
#include "tools/soapgen/soapgen.h"

namespace {

// Built from the source directory given at compile time, so the tests find the committed bundles
// whatever folder they are run from.
std::filesystem::path bundle_folder() {
  return std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets" / "AssetBundles";
}

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string and so shows up as a difference.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The comparison runs both ways: each generated file must match its committed copy, and each entry
// in the folder must have a generated name, so a stale bundle left behind also fails.
TEST(SoapBundles, CommittedFilesAreWhatTheGeneratorWritesAndNothingElse) {
  const auto files = soapgen::generate_all();
  // A second run in the same process shows that the output does not depend on state left by the
  // first.
  const auto again = soapgen::generate_all();
  ASSERT_EQ(files.size(), again.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, again[i].name);
    // Compared inside EXPECT_TRUE so that a failure prints the file's name and not two whole
    // bundles.
    EXPECT_TRUE(files[i].text == again[i].text) << "generated twice differently: " << files[i].name;
    EXPECT_TRUE(read_file(bundle_folder() / files[i].name) == files[i].text)
        << files[i].name << " differs from the generator's output: run build/tools/soapgen/soapgen";
    names.insert(files[i].name);
  }
  for (const auto& entry : std::filesystem::directory_iterator(bundle_folder()))
    EXPECT_TRUE(names.count(entry.path().filename().string())) << "not made by the generator: " << entry.path();
  // Common bundle, 119 regular, 10 glitter, 2 bonus and 7 peeling bars.
  EXPECT_EQ(files.size(), 1u + 119u + 10u + 2u + 7u);
}

TEST(SoapBundles, EveryTemplateTheSpawnerAsksForIsInItsLowerCaseBundle) {
  // The names come from the same TouchHandler functions that name the bars elsewhere, so a change
  // of naming there fails here if the bundles do not follow. The four ranges give 138 templates,
  // one for each generated file except the common bundle.
  std::vector<std::string> templates;
  for (int n = 1; n <= 119; ++n) templates.push_back(TouchHandler::RegularBarName(n));
  for (int n = 1; n <= 2; ++n) templates.push_back(TouchHandler::BonusBarName(n));
  for (int n = 1; n <= 7; ++n) templates.push_back(TouchHandler::PeelingBarName(n));
  for (int n = 1; n <= 10; ++n) templates.push_back(TouchHandler::GlitterBarName(n));
  // Messages are kept off the console while the bundles load and are captured, so that an error
  // logged by a load that still returns a bundle also fails the test.
  engine::log::set_stderr_enabled(false);
  engine::LogCapture log;
  for (const std::string& t : templates) {
    auto b = engine::AssetBundle::load(bundle_folder() / soapgen::bundle_file_name(t));
    ASSERT_TRUE(b) << t;
    // Only the file name is lower case; the prefab inside keeps the template's own spelling.
    EXPECT_TRUE(b->has(t + ".prefab")) << t;
  }
  EXPECT_TRUE(engine::AssetBundle::load(bundle_folder() / "common"));
  EXPECT_TRUE(log.texts(engine::LogLevel::Error).empty());
  engine::log::set_stderr_enabled(true);
}

// Uses the scene as it is. The tests instantiate bars straight from their bundles and do not step
// the engine themselves.
class SoapTemplateTest : public soap_test::SoapScene {};

TEST_F(SoapTemplateTest, RegularAndBonusBarsHoldSixLayersOfPiecesTheirPlanesAndWhatTheSpawnerUses) {
  engine::LogCapture errors;
  // A sample of the bars: the first, a middle and the last regular one, both bonus bars and one
  // glitter bar.
  for (std::string name : {"Soap1", "Soap57", "Soap119", "Soap_bonus1", "Soap_bonus2", "Soap3_glitter"}) {
    SCOPED_TRACE(name);
    auto b = bundle(name);
    ASSERT_TRUE(b);
    engine::Object* bar = b->instantiate(name + ".prefab");
    ASSERT_TRUE(bar);
    auto* h = bar->get_component<HandleCuttedSoap>();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->smiley_anim);
    EXPECT_TRUE(h->smiley_anim->has_parameter("smiley"));
    EXPECT_TRUE(bar->find_child("EndOfSoap"));
    ASSERT_TRUE(bar->find_child("Plane2"));
    // Higher than any plane, so the first layer passes the comparison and each later one is
    // measured against the layer above it.
    float last_top = 1e9f;
    for (int k = 1; k <= 6; ++k) {
      engine::Object* layer = h->layer(k);
      ASSERT_TRUE(layer) << k;
      ASSERT_TRUE(h->plane(k)) << k;
      const float top = h->plane(k)->transform().position().y;
      EXPECT_LT(top, last_top) << "layers stack from the top";
      last_top = top;
      int pieces = 0;
      for (int i = 0; i < layer->child_count(); ++i) {
        engine::Object* c = layer->child(i);
        // Children without the box tag, such as the gloss of the first layer, are not pieces and
        // are left out of the count.
        if (c->tag() != "box") continue;
        ++pieces;
        EXPECT_EQ(c->layer(), SoapPhysicsLayers::bar_layer(k));
        EXPECT_EQ(engine::Physics::layer_name(c->layer()), "layer" + std::to_string(k));
        auto* body = c->get_component<engine::Rigidbody>();
        ASSERT_TRUE(body);
        // Kinematic bodies are not moved by gravity, so the pieces keep their place in the bar.
        EXPECT_TRUE(body->is_kinematic());
        EXPECT_TRUE(c->get_component<engine::BoxCollider>());
        // A piece lies under its layer's plane and above the next one.
        const float y = c->transform().position().y;
        EXPECT_LT(y, top);
        if (k < 6) {
          EXPECT_GT(y, h->plane(k + 1)->transform().position().y);
        }
      }
      // The first layer has one child more than pieces (its gloss); the targets stay positive.
      EXPECT_EQ(pieces, layer->child_count() - (k == 1 ? 1 : 0));
      // The cut target is the child count less 5 for the first layer and less 3 for the others, so
      // at least 6 and 4 children are needed for a target of 1.
      EXPECT_GE(layer->child_count() - (k == 1 ? 5 : 3), 1);
    }
    // A match at position 0 means that the name begins with the prefix. Only these bars may hold
    // coins, and they must.
    const bool bonus = name.rfind("Soap_bonus", 0) == 0;
    engine::Object* coins = bar->find_child("Coins");
    EXPECT_EQ(coins != nullptr, bonus);
    if (coins) {
      EXPECT_EQ(coins->child_count(), 18);
      for (auto& c : coins->children()) {
        EXPECT_EQ(c->tag(), "coin");
        EXPECT_TRUE(c->get_component<Key>());
        // The knife has to be able to touch a coin, so the pair of physics layers must not be
        // ignored.
        EXPECT_FALSE(engine::Physics::get_ignore_layer_collision(c->layer(), SoapPhysicsLayers::Knife));
      }
    }
    engine().destroy(bar);
  }
  EXPECT_EQ(errors.texts(engine::LogLevel::Error), std::vector<std::string>{});
}

TEST_F(SoapTemplateTest, PeelingBarsHoldEightStripsOfAtLeastThirtySegmentsUnderBone) {
  for (int n = 1; n <= 7; ++n) {
    const std::string name = TouchHandler::PeelingBarName(n);
    SCOPED_TRACE(name);
    auto b = bundle(name);
    ASSERT_TRUE(b);
    engine::Object* bar = b->instantiate(name + ".prefab");
    auto* h = bar->get_component<HandleCuttedSoap>();
    ASSERT_TRUE(h);
    ASSERT_EQ(h->slice_layer.size(), 8u);
    EXPECT_TRUE(h->soapBody);
    EXPECT_TRUE(h->finalSoapColor);
    EXPECT_TRUE(h->plane1);
    for (std::size_t i = 0; i < 8; ++i) {
      auto* strip = h->slice_layer[i]->get_component<Peeling>();
      ASSERT_TRUE(strip);
      // The bar enables the other strips one at a time as its layers change, so they have to start
      // switched off.
      EXPECT_EQ(strip->enabled(), i == 0) << "only the first strip peels at first";
      EXPECT_EQ(strip->handleCuttedSoap.get(), h);
      ASSERT_EQ(strip->bone_list.size(), 1u);
      // Walk from the tip up to the object named "Bone".
      int segments = 0;
      // The tip counts and Bone itself does not: a tip two levels below Bone gives 2. The walk
      // also ends at the root if no such object is found.
      for (engine::Object* o = strip->bone_list[0].get(); o && o->name() != "Bone"; o = o->parent()) ++segments;
      EXPECT_GE(segments, 30);
      EXPECT_LE(segments, 34);
      EXPECT_TRUE(strip->Plane);
      // The grandparent of a strip is the bar it turns.
      EXPECT_EQ(h->slice_layer[i]->parent()->parent(), bar);
    }
    engine().destroy(bar);
  }
}

TEST(SoapPhysicsLayerTable, NumbersAndNamesAgreeWithTheBarAndTheBlade) {
  // The names have to be registered first, since the lookups below search by name.
  SoapPhysicsLayers::apply_names();
  EXPECT_EQ(engine::Physics::name_to_layer("layer1"), 11);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(engine::Physics::name_to_layer("layer" + std::to_string(k)), 10 + k);
  // Peel segments share number 11 with the first bar layer, so the collision setting between the
  // knife and that layer holds for them too.
  EXPECT_EQ(SoapPhysicsLayers::PeelSegment, 11);
  EXPECT_EQ(SoapPhysicsLayers::Knife, 9);
  // These layers only need to exist under their names; their numbers are not fixed here.
  EXPECT_GE(engine::Physics::name_to_layer("sliced_box"), 0);
  EXPECT_GE(engine::Physics::name_to_layer("sliced_box_static"), 0);
  EXPECT_GE(engine::Physics::name_to_layer("bubbles"), 0);
  EXPECT_EQ(engine::Physics::name_to_layer("Default"), 0);
}

}  // namespace
