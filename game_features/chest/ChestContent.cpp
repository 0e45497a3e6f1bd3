// The key chest window "PriceMachine", its two box looks and its flying coin.
//
//   "PriceMachine"  canvas, ChestPanel (made hidden: showing it through the window stack fills it)
//     "Glow1", "Glow2", "TopPrize_Holder", "TopPrize_Image"   the top-prize display
//     "content"      parent of the nine boxes
//     "pickBox"      the pick-a-box prompt
//     "btn_moreKeys" the more-keys video button
//     "btn_close"    the close button
//     "Keys"         the chest's three key icons
//
//   a box: button, animator "ChestBox" (bool "open"); 0 "Lid", 1 "Marker" (text), 2 "Glow",
//   3 "Shine", 4 "KnifeWon", 5 "Prize" / "Panel" with 0 "gem", 1 "Text", 2 "img_knife"
#include <memory>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game_features/chest/ChestPanel.h"

namespace chest_content {

namespace {

// Builds one closed box. The order of the create_child calls on the box is a contract: ChestPanel
// reaches the marker, the won-knife mark and the prize as child(1), child(4) and child(5), so a
// child added or moved ahead of "Prize" shifts those indexes. The entries below "Panel" are found
// by name, so their order is free.
engine::Object* build_box(const char* name, engine::Object* parent) {
  engine::Object* box = engine::create_object(name, parent);
  box->set_tag(name);  // the look stays readable once the chest renames its boxes
  engine::RectTransform::of(*box).set_size({260, 260});
  box->add_component<engine::Image>();
  box->add_component<engine::Button>();
  box->add_component<engine::Animator>()->set_controller(kBoxController);
  box->create_child("Lid");
  // Raycasts are off on the marker and on the prize graphics, so that a tap on them goes to the
  // button of the box itself.
  box->create_child("Marker")->add_component<engine::Text>()->set_raycast_target(false);
  box->create_child("Glow");
  box->create_child("Shine");
  box->create_child("KnifeWon")->set_active(false);
  engine::Object* panel = box->create_child("Prize")->create_child("Panel");
  panel->create_child("gem")->add_component<engine::Image>()->set_raycast_target(false);
  panel->create_child("Text")->add_component<engine::Text>()->set_raycast_target(false);
  engine::Object* knife = panel->create_child("img_knife");
  knife->add_component<engine::Image>()->set_raycast_target(false);
  // Hidden until ShowKnifeOnBox turns it on. The gem and the text start visible, so a coin box
  // needs nothing but its label.
  knife->set_active(false);
  return box;
}

// Builds the window hidden and hands its parts to the ChestPanel. Positions are worked out once
// from the screen size at the call: with a width of 1080, the glows start at x = 240 and are 600
// wide, which centres them.
engine::Object* build_window(engine::Object* parent) {
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::Object* root = engine::create_object(kChestWindow, parent);
  root->set_active(false);  // shown through the window stack, which fills it
  root->add_component<engine::Canvas>()->set_sort_order(20);
  engine::Object* glow1 = engine::create_ui_element(root, "Glow1", {w / 2 - 300, h - 700, 600, 600});
  engine::Object* glow2 = engine::create_ui_element(root, "Glow2", {w / 2 - 300, h - 700, 600, 600});
  engine::create_ui_element(root, "TopPrize_Holder", {w / 2 - 200, h - 600, 400, 400});
  engine::Image* topPrize = engine::create_ui_element(root, "TopPrize_Image", {w / 2 - 150, h - 550, 300, 300})->add_component<engine::Image>();
  topPrize->set_raycast_target(false);
  engine::Object* content = engine::create_ui_element(root, "content", {w / 2 - 420, 500, 840, 840});
  engine::Object* pick = engine::create_ui_element(root, "pickBox", {w / 2 - 300, 380, 600, 100});
  pick->add_component<engine::Text>()->set_raycast_target(false);
  engine::Object* more = engine::create_ui_element(root, "btn_moreKeys", {w / 2 - 250, 250, 500, 120});
  more->add_component<engine::Image>();
  engine::Button* moreButton = more->add_component<engine::Button>();
  // Both buttons start hidden, because they have a use only after the keys have run out; OpenBox
  // shows them then.
  more->set_active(false);
  engine::Object* close = engine::create_ui_element(root, "btn_close", {w / 2 - 200, 100, 400, 120});
  close->add_component<engine::Image>();
  engine::Button* closeButton = close->add_component<engine::Button>();
  close->set_active(false);
  engine::Object* keyRow = root->create_child("Keys");
  ChestPanel* chest = root->add_component<ChestPanel>();
  // Icons are pushed in key order, because ChestPanel uses the key number as the index into keys.
  // They start hidden, since Fill shows as many as are held. With a width of 1080 they start at x
  // = 360, 480 and 600.
  for (int i = 0; i < 3; ++i) {
    engine::Object* key = engine::create_ui_element(keyRow, ("Key" + std::to_string(i + 1)).c_str(), {w / 2 - 180 + 120.0f * i, h - 180, 100, 100});
    key->add_component<engine::Image>()->set_raycast_target(false);
    key->set_active(false);
    chest->keys.push_back(key);
  }
  engine::AudioSource* open = root->add_component<engine::AudioSource>();
  open->set_clip("box_open");
  engine::AudioSource* collect = root->add_component<engine::AudioSource>();
  collect->set_clip("coin_collect");

  // These fields must be set before the window is first shown: showing it runs Fill, which needs
  // the two template names and the content parent to make boxes.
  chest->template_box = kBox;
  chest->template_box2 = kBox2;
  chest->content = content;
  chest->btn_moreKeys = more;
  chest->btn_close = close;
  chest->pickBox = pick;
  chest->topPrice = topPrize;
  chest->coin = kCoin;
  chest->canvas = root;
  chest->glow1 = glow1;
  chest->glow2 = glow2;
  chest->audioSourceOpen = open;
  chest->audioSourceCoinCollect = collect;
  // The handlers keep a Ref and resolve it at each click, so a click that comes after the chest
  // has gone does nothing.
  engine::Ref<ChestPanel> self = chest;
  moreButton->on_click().add([self] {
    if (ChestPanel* c = self.get()) c->GetMoreKeys();
  });
  closeButton->on_click().add([self] {
    if (ChestPanel* c = self.get()) c->ClosePriceMachine();
  });
  return root;
}

}  // namespace

void register_templates() {
  // The controller is built once; a later call finds the registered one and skips this block.
  if (!engine::AnimatorController::load(kBoxController)) {
    auto c = std::make_shared<engine::AnimatorController>(kBoxController);
    c->add_state("Closed", 1.0f, true);
    c->add_state("Open", 0.5f);
    c->add_bool("open");
    // No transition leads back to "Closed". An opened box stays open, and the next filling makes
    // new boxes instead of closing the old ones.
    c->add_transition("Closed", "Open").conditions.push_back({"open", engine::ConditionMode::If, 0});
    engine::AnimatorController::register_asset(c);
  }
  engine::Resources::add_template(kChestWindow, build_window);
  // Both looks share one builder and one controller. They differ in name and tag alone, and the
  // tag is what still tells them apart after Fill renames the boxes.
  engine::Resources::add_template(kBox, [](engine::Object* parent) { return build_box(kBox, parent); });
  engine::Resources::add_template(kBox2, [](engine::Object* parent) { return build_box(kBox2, parent); });
  engine::Resources::add_template(kCoin, [](engine::Object* parent) {
    engine::Object* coin = engine::create_object(kCoin, parent);
    engine::RectTransform::of(*coin).set_size({50, 50});
    coin->add_component<engine::Image>()->set_raycast_target(false);
    return coin;
  });
}

}  // namespace chest_content
