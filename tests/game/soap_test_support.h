/*
 * Sets a fresh soap table before a test and clears it afterwards. SetUp drops static state left by
 * earlier tests, applies the physics layers and registers the soap content before it creates the
 * main scene, then builds the knife, the progress images and the confetti by hand and runs one
 * step. A test then calls spawn, which loads a bundle, instantiates its bar and publishes it as
 * currentSoap in the shared state. The fixture holds the loaded bundles until TearDown.
 */
#pragma once
// A table for the soap bar: the shared game state, the knife "KNIFE2" (an idle knife controller,
// the blade on its first child, the colliders that bar preparation switches on), the confetti,
// and bars instantiated from the generated bundles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/bundle.h"
#include "engine/physics/physics.h"
#include "engine/storage/paths.h"
#include "engine/ui/graphic.h"
#include "game/knife/Slicing.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/soap/LayerChangeDetector.h"
#include "game/soap/LayerSwapper.h"
#include "game/soap/MeshCheck.h"
#include "game/soap/Peeling.h"
#include "game/soap/SoapCollider.h"
#include "game/soap/SoapContent.h"
#include "game/soap/physics_layers.h"
#include "game_test_support.h"

namespace soap_test {

class SoapScene : public game_test::GameScene {
 protected:
  void SetUp() override {
    GameScene::SetUp();
    // These are static and outlive a test's scene, so state and subscribers of an earlier test go
    // before new objects exist.
    HandleCuttedSoap::ResetForTests();
    Peeling::OnPeeled.clear();
    SoapPhysicsLayers::apply();
    register_soap_content();
    parts = create_main_scene();
    s = parts.shared.get();

    knife = engine().create_object("KNIFE2");
    knife->set_layer(SoapPhysicsLayers::Knife);
    knife->transform().set_position({3, 5, 0});
    knife_box = knife->add_component<engine::BoxCollider>();
    // Kinematic, so gravity and contacts do not carry the knife away from the position set above.
    knife->add_component<engine::Rigidbody>()->set_is_kinematic(true);
    // Idle: only its fields are used here.
    touch = knife->add_component<TouchHandler>();
    touch->set_enabled(false);
    // Equal to the knife's own position; keep the two the same when the knife is moved.
    touch->startPos = {3, 5, 0};
    blade_object = knife->create_child("Blade");
    blade_object->set_layer(SoapPhysicsLayers::Knife);
    blade_box = blade_object->add_component<engine::BoxCollider>();
    blade_box->set_is_trigger(true);
    blade = blade_object->add_component<Slicing>();
    blade->sweeper_keeper = blade_object->create_child("sweeper_keeper");
    blade->sweeper_striker = blade_object->create_child("sweeper_striker");
    keeper_box = blade->sweeper_keeper->add_component<engine::BoxCollider>();
    striker_box = blade->sweeper_striker->add_component<engine::BoxCollider>();
    // The blade was created first, so it has child index 0; child1 to child4 follow at 1 to 4 and
    // child5 at 5. A child created earlier would shift these places.
    for (int i = 1; i < 5; ++i) knife->create_child("child" + std::to_string(i));
    child5_box = knife->create_child("child5")->add_component<engine::BoxCollider>();
    engine::Object* hud = engine().create_object("HUD");
    bar_old = hud->create_child("old")->add_component<engine::Image>();
    bar_new = hud->create_child("new")->add_component<engine::Image>();
    blade->img_progressBar_old = bar_old;
    blade->img_progressBar_new = bar_new;
    confetti = engine().create_object("Confetti");
    // Starts hidden, so a test can see when the effect is switched on.
    confetti->create_child("Effect")->set_active(false);
    engine().step();
  }

  void TearDown() override {
    // The fixture's own bundles and static state go first, the base scene last.
    bundles_.clear();
    HandleCuttedSoap::ResetForTests();
    GameScene::TearDown();
  }

  // The bundle of a bar template from the project's streaming assets.
  std::shared_ptr<engine::AssetBundle> bundle(const std::string& template_name) {
    std::string file = template_name;
    // Only the file name is lower-cased; spawn asks for the prefab in the caller's spelling, so
    // "Soap1" reads file "soap1" but asset "Soap1.prefab". The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto b = engine::AssetBundle::load(engine::Paths::streaming_assets_path() / "AssetBundles" / file);
    if (b) bundles_.push_back(b);
    return b;
  }

  // Puts a bar on the table as the spawner does; its component starts on the next frame.
  HandleCuttedSoap* spawn(const std::string& template_name, bool step = true) {
    // Gives null when the bundle or its prefab is missing. With step false the bar is already
    // current but has not started, so a test can still arrange things first.
    auto b = bundle(template_name);
    if (!b) return nullptr;
    // glm takes w first, so this quaternion means no rotation.
    engine::Object* bar = b->instantiate(template_name + ".prefab", glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    if (!bar) return nullptr;
    s->currentSoap = bar;
    // Zeroed before the step, so the new bar does not start with the previous bar's count.
    s->layer_count = 0;
    if (step) engine().step();
    return bar->get_component<HandleCuttedSoap>();
  }

  // Analytics events of that name that reached the native layer.
  int analytics_count(const std::string& name) {
    int n = 0;
    for (auto& c : layer().journal().calls("logEvent")) {
      const auto& args = c["args"];
      // Counts a call only if it has exactly five arguments with the event name second; other
      // shapes are passed over without failing.
      if (args.size() == 5 && args[1] == name) ++n;
    }
    return n;
  }

  std::vector<engine::BoxCollider*> boxes(engine::Object* layer) {
    return layer->get_components_in_children<engine::BoxCollider>(true);
  }
  int enabled_boxes(engine::Object* layer) {
    int n = 0;
    // Looks at the collider's own switch, not at whether its object is active.
    for (auto* b : boxes(layer)) n += b->enabled() ? 1 : 0;
    return n;
  }

  game_test::MainSceneParts parts;
  SingletonClass* s = nullptr;
  engine::Object* knife = nullptr;
  engine::BoxCollider* knife_box = nullptr;
  TouchHandler* touch = nullptr;
  engine::Object* blade_object = nullptr;
  engine::BoxCollider* blade_box = nullptr;
  engine::BoxCollider* keeper_box = nullptr;
  engine::BoxCollider* striker_box = nullptr;
  engine::BoxCollider* child5_box = nullptr;
  Slicing* blade = nullptr;
  engine::Image* bar_old = nullptr;
  engine::Image* bar_new = nullptr;
  engine::Object* confetti = nullptr;

 private:
  // Keeps the loaded bundles referenced while their bars are in use.
  std::vector<std::shared_ptr<engine::AssetBundle>> bundles_;
};

}  // namespace soap_test
