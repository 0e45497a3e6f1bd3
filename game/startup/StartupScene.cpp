/*
 * Builds the start-up scene in code: a canvas with two hidden update popups, and the SplashScreen
 * controller whose methods their buttons call. register_startup_scene files build under the scene
 * name, and build then creates the popups first, binds them to the controller and activates it
 * last.
 */
#include "game/startup/StartupScene.h"

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "game/startup/SplashScreen.h"

namespace startup_scene {

namespace {

// Makes a button that calls one SplashScreen method, passed as a pointer to member. The click
// handler holds a Ref and tests it, so a press after the controller is gone does nothing.
engine::Object* button(engine::Object* parent, const char* name, engine::Rect rect, engine::Ref<SplashScreen> splash,
                       void (SplashScreen::*action)()) {
  engine::Object* o = engine::create_ui_element(parent, name, rect);
  o->add_component<engine::Image>();
  o->add_component<engine::Button>()->on_click().add([splash, action] {
    if (SplashScreen* s = splash.get()) (s->*action)();
  });
  return o;
}

engine::Object* popup(engine::Object* canvas, const char* name, const char* message) {
  // Sizes are fractions of the screen, read once at build time. On a screen 1000 wide the popup
  // spans x 100 to 900 and its message 150 to 850, so both stay centred.
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::Object* root = engine::create_ui_element(canvas, name, {w * 0.1f, h * 0.3f, w * 0.8f, h * 0.4f});
  root->add_component<engine::Image>();
  engine::Text* text = engine::create_ui_element(root, "txt_message", {w * 0.15f, h * 0.55f, w * 0.7f, h * 0.1f})
                           ->add_component<engine::Text>();
  text->set_text(message);
  // The message must not take taps, since it is there only to be read.
  text->set_raycast_target(false);
  // Hidden until SplashScreen::StartUp activates the popup that matches the update check's
  // outcome.
  root->set_active(false);
  return root;
}

}  // namespace

void register_startup_scene() { engine::SceneRegistry::add(kSceneName, build); }

void build(engine::Scene& /*scene*/) {
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  engine::Object* canvas = engine::create_object("Canvas");
  canvas->add_component<engine::Canvas>();
  engine::Object* optional = popup(canvas, kOptionalUpdatePopup, "A new version is available.");
  engine::Object* mandatory = popup(canvas, kMandatoryUpdatePopup, "Please update the game to go on playing.");

  // The controller's object is made inactive while its fields are set, so that it awakes with
  // them in place.
  engine::Object* host = engine::create_object("SplashScreen");
  host->set_active(false);
  SplashScreen* splash = host->add_component<SplashScreen>();
  splash->_optionalUpdatePopup = optional;
  splash->_mandatoryUpdatePopup = mandatory;
  engine::Ref<SplashScreen> ref = splash;
  button(optional, "btn_update", {w * 0.15f, h * 0.35f, w * 0.3f, h * 0.08f}, ref, &SplashScreen::OnOptionalUpdateButtonClicked);
  button(optional, "btn_later", {w * 0.55f, h * 0.35f, w * 0.3f, h * 0.08f}, ref, &SplashScreen::OnOptionalLaterButtonClicked);
  button(mandatory, "btn_update", {w * 0.35f, h * 0.35f, w * 0.3f, h * 0.08f}, ref, &SplashScreen::OnMandatoryUpdateClicked);
  host->set_active(true);
}

}  // namespace startup_scene
