/*
 * Builds the main scene first, then lays a second canvas of test tools over it and fills each
 * tool's fields with widgets made on the spot. Registration hands build to the scene registry
 * under the scene's name, and build reads the shared state only after the main scene has been put
 * together. Tools that need their fields in place are switched off, filled and switched on again.
 * Button callbacks hold weak references, so a click that outlives its target does nothing.
 */
#include "scenes/developer_scene.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "game/SingletonClass.h"
#include "game/devtools/ABToggle.h"
#include "game/devtools/ABToggleMiniGame.h"
#include "game/devtools/DND.h"
#include "game/devtools/Fadein.h"
#include "game/devtools/GroupSelection.h"
#include "game/devtools/IosLogger.h"
#include "game/devtools/LevelSelector.h"
#include "game/devtools/Match3_Dropdown.h"
#include "game/devtools/ReadPixels.h"
#include "game/devtools/Rotate.h"
#include "game/devtools/RotationRay.h"
#include "game/devtools/Ui.h"
#include "scenes/main_scene.h"

using engine::Object;

namespace developer_scene {
namespace {

// The label takes no raycasts, so a tap on it falls through to the button, dropdown or image it
// lies on.
engine::Text* text(Object* parent, const std::string& name, std::string value = {}) {
  auto* t = parent->create_child(name)->add_component<engine::Text>();
  t->set_raycast_target(false);
  t->set_text(std::move(value));
  return t;
}

// A numbered button: an image and button with a text child.
Object* build_level_button(Object* parent) {
  Object* b = engine::create_object(kLevelButtonTemplate, parent);
  b->add_component<engine::Image>();
  b->add_component<engine::Button>();
  text(b, "Text");
  return b;
}

// The caption is a child of the dropdown's own object, so it moves and hides with it.
engine::Dropdown* dropdown(Object* parent, const std::string& name, std::vector<std::string> options) {
  Object* o = parent->create_child(name);
  o->add_component<engine::Image>();
  auto* d = o->add_component<engine::Dropdown>();
  d->add_options(options);
  d->set_caption_text(text(o, "Label"));
  return d;
}

engine::Toggle* toggle(Object* parent, const std::string& name) {
  Object* o = parent->create_child(name);
  o->add_component<engine::Image>();
  return o->add_component<engine::Toggle>();
}

}  // namespace

void register_developer_scene() {
  main_scene::register_main_scene();
  // The check keeps a template that is already registered, so registering the scene twice does no
  // harm.
  if (!engine::Resources::has_template(kLevelButtonTemplate)) engine::Resources::add_template(kLevelButtonTemplate, build_level_button);
  engine::SceneRegistry::add(kSceneName, build);
}

void build(engine::Scene& scene) {
  main_scene::build(scene);
  // Repeated here so that build also works when it is called without register_developer_scene.
  if (!engine::Resources::has_template(kLevelButtonTemplate)) engine::Resources::add_template(kLevelButtonTemplate, build_level_button);
  SingletonClass* s = SingletonClass::instance.get();

  Object* canvas = engine::create_object(kCanvasName);
  canvas->add_component<engine::Canvas>();
  canvas->add_component<Ui>();
  canvas->add_component<IosLogger>()->Init();

  // The level picker.
  Object* picker = canvas->create_child("LevelSelector");
  auto* levels = picker->add_component<LevelSelector>();
  levels->buttonTemplate = kLevelButtonTemplate;
  levels->panel = picker->create_child("Panel");
  levels->txt_message = text(canvas, "txt_levelMessage");

  // The test-group picker.
  Object* groups = canvas->create_child("GroupSelection");
  // Off while its fields are filled, so that GroupSelection wakes with its four toggles and the
  // touch handler set.
  groups->set_active(false);
  auto* group = groups->add_component<GroupSelection>();
  engine::Toggle* toggles[4];
  const char* names[] = {"A", "B", "C", "D"};
  engine::Ref<GroupSelection> group_ref = group;
  for (int i = 0; i < 4; ++i) {
    toggles[i] = toggle(groups, names[i]);
    engine::Ref<engine::Toggle> t_ref = toggles[i];
    // The index is captured by value, so each toggle keeps its own: toggle 2, named "C", calls
    // SelectGroupC. The new value is ignored, which means that switching a toggle off reaches the
    // same method as switching it on; the method gets the toggle itself to read its state.
    toggles[i]->on_value_changed().add([group_ref, t_ref, i](bool) {
      GroupSelection* g = group_ref.get();
      engine::Toggle* t = t_ref.get();
      if (!g) return;
      if (i == 0) g->SelectGroupA(t);
      else if (i == 1) g->SelectGroupB(t);
      else if (i == 2) g->SelectGroupC(t);
      else g->SelectGroupD(t);
    });
  }
  group->A = toggles[0];
  group->B = toggles[1];
  group->C = toggles[2];
  group->D = toggles[3];
  // Without shared state the group picker keeps its default touch handler field.
  if (s) group->touchHandler = s->touchHandler;
  groups->set_active(true);

  // The test-variant switches.
  canvas->create_child("ABToggle")->add_component<ABToggle>();
  Object* variants = engine::create_object("ABToggleMiniGame");
  variants->set_active(false);
  auto* mini = variants->add_component<ABToggleMiniGame>();
  mini->abToggle = dropdown(variants, "Dropdown", {"none", "doubleCoin", "flat", "knife", "flatLarge", "knifeLarge"});
  Object* coins = variants->create_child("inputCoins");
  auto* input = coins->add_component<engine::InputField>();
  input->set_content_type(engine::InputContentType::IntegerNumber);
  input->set_text_component(text(coins, "Text"));
  mini->inputCoins = input;
  variants->set_active(true);
  Object* match3 = engine::create_object("Match3_Dropdown");
  match3->set_active(false);
  auto* m3 = match3->add_component<Match3_Dropdown>();
  m3->Match_Dropdown = dropdown(match3, "Dropdown", {"RV 5", "RV 8", "RV 12", "Free 5", "Free 8", "Free 12"});
  match3->set_active(true);

  // The colour probe with the quad that shows the screen grab.
  Object* probe = engine::create_object("ReadPixels");
  probe->set_active(false);
  auto* pixels = probe->add_component<ReadPixels>();
  Object* display = probe->create_child("Display");
  auto* quad = display->add_component<engine::MeshRenderer>();
  quad->set_mesh_name("Quad");
  // The material is made for this quad alone, so a texture put on it shows nowhere else.
  quad->set_shared_material(std::make_shared<engine::Material>("GrabDisplay", "Unlit/Texture"));
  // Switched off apart from its parent, so waking the probe below does not show the quad.
  display->set_active(false);
  pixels->m_Display = quad;
  // The readout hangs under the canvas and not under the probe, which is a world object with no
  // canvas above it.
  pixels->text = text(canvas, "txt_colour");
  probe->set_active(true);

  // Spinners and markers.
  engine::create_object("Rotate")->add_component<Rotate>();
  engine::create_object("RotationRay")->add_component<RotationRay>()->speed = 45.0f;
  engine::create_object("DND")->add_component<DND>();
  canvas->create_child("Fadein")->add_component<Fadein>();
}

}  // namespace developer_scene
