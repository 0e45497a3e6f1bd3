/*
 * Assembles the level-end interface in code: panels, overlays, a second camera and marker objects
 * are created and stored in the controller's public fields. The coin template and the fade
 * controller are registered first, because the controller and the fade overlay refer to them by
 * name. Some children are addressed by index, so the order of the create_child, hidden and button
 * calls is part of the layout. The controller's object stays inactive during the wiring, and
 * switching it on is the last step.
 */
#include "game/level/GameManagerContent.h"

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/level/GameManager.h"
#include "game/ui/UINextButton.h"

namespace game_manager_content {
namespace {

using engine::Object;

// Registers the fade asset once: a second build finds it by name and returns early, so the first
// one stays in use. FadeIn and FadeOut share kFadeSeconds, so changing that constant alters both
// lengths together.
void ensure_fade_controller() {
  if (engine::AnimatorController::load(kFadeController)) return;
  auto c = std::make_shared<engine::AnimatorController>(kFadeController);
  c->add_state("Clear", 1.0f, true);
  c->add_state("FadeIn", kFadeSeconds);
  c->add_state("FadeOut", kFadeSeconds);
  engine::AnimatorController::register_asset(c);
}

// The object comes back already switched off, and callers go on adding components and children to
// it while it is hidden.
Object* hidden(Object* parent, const char* name) {
  Object* o = parent->create_child(name);
  o->set_active(false);
  return o;
}

// UINextButton goes on last, when the Button beside it already exists. Pass nextButton for taps
// that should count as a level-end choice; without it the button gets no click handler here.
Object* button(Object* parent, const char* name, bool nextButton = false) {
  Object* o = parent->create_child(name);
  o->add_component<engine::Image>();
  o->add_component<engine::Button>();
  if (nextButton) o->add_component<UINextButton>();
  return o;
}

engine::Text* text(Object* parent, const char* name) { return parent->create_child(name)->add_component<engine::Text>(); }

}  // namespace

GameManager* build(const Handed& handed) {
  register_templates();
  ensure_fade_controller();
  Object* canvas = handed.canvas;
  Object* root = engine::create_object(GameManager::kObjectName);
  root->set_active(false);
  GameManager* gm = root->add_component<GameManager>();
  gm->canvas = canvas;
  gm->camera1 = handed.camera1;
  gm->knifeObj = handed.knife;
  // Without a canvas the interface hangs under the controller's own object, while gm->canvas stays
  // null.
  Object* ui_parent = canvas ? canvas : root;

  // The results panel: child 0 the box button, child 1 the box offer (its child 2 the skip
  // link), then the regular results group with the claim button at child 3 and the doubling
  // button at child 7, the box bar and its decorations.
  Object* results = ui_parent->create_child("GameOver");
  results->add_component<engine::Image>();
  results->set_active(false);
  button(results, "MysteryBoxButton", true);
  Object* offer = hidden(results, "MysteryBoxOffer");
  // Tapping the offer of a full box asks for the box (the continue decision opens it).
  offer->add_component<engine::Image>();
  offer->add_component<engine::Button>();
  offer->add_component<UINextButton>();
  offer->create_child("Box");
  offer->create_child("Glow");
  // Created after Box and Glow, which gives it index 2. It carries its own inactive flag, so
  // showing the offer does not reveal the skip link; that needs a separate activation.
  button(offer, "txt_skip", true)->set_active(false);
  // Indices count from 0 in creation order: txt_level 0, next 1, txt_completed 2, btn_next 3,
  // btn_selectKnife 4, txt_percentageFilled 5, GetCoins 6, Double 7. Add new children after
  // Double, or the claim and doubling buttons move away from 3 and 7.
  Object* things = results->create_child("ThingsToHide");
  text(things, "txt_level");
  button(things, "next", true);
  text(things, "txt_completed");
  button(things, "btn_next", true);
  Object* selectKnife = button(things, "btn_selectKnife");
  selectKnife->create_child("Badge")->set_active(false);
  text(things, "txt_percentageFilled");
  button(things, "GetCoins", true);
  button(things, "Double", true)->set_active(false);
  Object* progress = results->create_child("Progress");
  auto* fill = progress->create_child("front")->add_component<engine::Image>();
  // The fill amount only shapes an image of type Filled; 0 starts the bar empty.
  fill->set_type(engine::ImageType::Filled);
  fill->set_fill_amount(0);
  for (const char* n : {"txt_mystryBox", "Glow1", "Glow2", "Box_Shadow"}) results->create_child(n);
  gm->gameOver_panel = results;
  gm->thingsToHide = things;

  // Full-screen overlays.
  Object* fade = hidden(ui_parent, "FadeIn");
  // The overlay covers the screen, so it must not take raycasts, or it would swallow taps meant
  // for the buttons beneath it.
  fade->add_component<engine::Image>()->set_raycast_target(false);
  fade->add_component<engine::Animator>()->set_controller(kFadeController);
  gm->fadein = fade;
  gm->blankScreenFadeOut = hidden(ui_parent, "BlankScreenFadeOut");
  gm->fadeInExtra = hidden(ui_parent, "FadeInExtra");
  gm->noInternetConnection_panel = hidden(ui_parent, "NoInternetConnection");

  // End panels of the special level kinds.
  Object* bonus = hidden(ui_parent, "panel_bonusLevel");
  hidden(bonus, "ParticleEffect");
  // The text sits on the button object itself here, while btn_skip keeps its text on a child named
  // "Text"; code that changes the labels has to look in different places.
  button(bonus, "btn_watchVideo")->add_component<engine::Text>();
  Object* skip = button(bonus, "btn_skip");
  text(skip, "Text");
  text(bonus, "txt_collectedCoins");
  gm->panel_bonusLevel = bonus;
  gm->panel_soapEditLevel = hidden(ui_parent, "panel_soapEditLevel");
  gm->btn_bonusContinue = hidden(ui_parent, "btn_bonusContinue");
  gm->btn_peelingContinue = hidden(ui_parent, "btn_peelingContinue");
  gm->btn_glitterContinue = hidden(ui_parent, "btn_glitterContinue");
  gm->glitterBonusPanelSimple = hidden(ui_parent, "glitterBonusPanelSimple");
  gm->glitterBonusPanelDesigned = hidden(ui_parent, "glitterBonusPanelDesigned");
  gm->ButtonDelay = hidden(ui_parent, "ButtonDelay");

  // The soap-maker button and offer, the knife panel and its notification dots.
  gm->soapEditorBtn = hidden(ui_parent, "soapEditorBtn");
  Object* soapOffer = hidden(ui_parent, "soapEditPanle");
  for (int i = 0; i < 7; ++i) soapOffer->create_child("Item" + std::to_string(i));
  // The label belongs to Item5, so the loop that creates Item0 to Item6 has to run first.
  text(soapOffer->child(5), "Label");
  gm->soapEditPanle = soapOffer;
  Object* knifePanel = hidden(ui_parent, "knifePanel");
  knifePanel->create_child("Pages");
  Object* unlock = button(knifePanel, "btn_unlock");
  for (const char* n : {"Icon", "Price", "Label", "NotEnough"}) unlock->create_child(n);
  knifePanel->create_child("KnifeCollection");
  gm->knifePanel = knifePanel;
  // Unlike the panels around them, the two notification dots start active.
  gm->notifIcon = ui_parent->create_child("notifIcon");
  gm->notifIconHome = ui_parent->create_child("notifIconHome");

  // The mystery-box camera, the coin flight's points and the knife anchors.
  // It is the main camera while the box is shown (the game camera is hidden then): the box's
  // coin burst starts from the screen point of its coin.
  Object* boxCamera = engine::create_object("MysteryBoxCamera");
  boxCamera->set_tag("MainCamera");
  boxCamera->transform().set_position({0.0f, 1.5f, -6.0f});
  boxCamera->add_component<engine::Camera>();
  boxCamera->set_active(false);
  gm->camera2 = boxCamera;
  Object* spawn = ui_parent->create_child("CoinsSpawnPos");
  spawn->transform().set_position({0.0f, 200.0f, 0.0f});
  gm->coinsSpawnPos = spawn;
  Object* target = ui_parent->create_child("CoinTargetPosition");
  // From the spawn point this is 300 across and 700 up, a straight flight of about 762 units.
  target->transform().set_position({300.0f, 900.0f, 0.0f});
  gm->coinTargetPosition = target;
  Object* right = root->create_child("knifePosRight");
  right->transform().set_position(handed.knifeRight);
  Object* left = root->create_child("knifePosLeft");
  left->transform().set_position(handed.knifeLeft);
  // The left anchor is turned half a circle about the vertical axis, so it faces opposite to the
  // right one, which keeps its default rotation.
  left->transform().set_euler_angles({0.0f, 180.0f, 0.0f});
  gm->knifePosRight = right;
  gm->knifePosLeft = left;
  Object* hand = button(ui_parent, "btn_switchHand");
  hand->create_child("L");
  hand->create_child("R")->set_active(false);
  gm->btn_switchHand = hand;

  // Keep this after all the wiring: anything that runs on activation may read the fields set
  // above.
  root->set_active(true);
  return gm;
}

}  // namespace game_manager_content
