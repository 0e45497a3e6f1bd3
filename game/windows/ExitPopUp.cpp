/*
 * Builds the exit question as a hidden object tree and connects its two buttons to the scene's
 * window manager. The builder is registered as a template, and the component it adds finds the
 * buttons by their paths. The manager is looked up by object name at each click instead of being
 * held, so a click without one logs an error and has no other effect.
 */
#include "game/windows/ExitPopUp.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "foundation/connectivity/ConnectionChecker.h"
#include "foundation/connectivity/ConnectivityUtil.h"
#include "game/windows/WindowManager.h"
#include "publisher_bridge/QVPCore.h"

WindowManager* ExitPopUp::FindWindowManager() {
  engine::Object* o = engine::find_object(WindowManager::kObjectName);
  WindowManager* wm = o ? o->get_component<WindowManager>() : nullptr;
  if (!wm) engine::log::error("ExitPopUp: no window manager in the scene");
  return wm;
}

void ExitPopUp::awake() {
  // The paths must match the names given in build_exit_popup. A button that is not found is
  // skipped silently and simply stays unbound.
  if (engine::Object* b = object().find_child("Panel/btn_exit"))
    if (auto* button = b->get_component<engine::Button>()) exit_ = button->on_click().subscribe([this] { OnExitClicked(); });
  if (engine::Object* b = object().find_child("Panel/btn_cancel"))
    if (auto* button = b->get_component<engine::Button>())
      cancel_ = button->on_click().subscribe([this] { OnCancelClicked(); });
}

void ExitPopUp::OnExitClicked() {
  if (WindowManager* wm = FindWindowManager()) wm->ExitGame();
}

void ExitPopUp::OnCancelClicked() {
  if (WindowManager* wm = FindWindowManager()) wm->CloseMe(&object());
}

namespace {

engine::Object* build_exit_popup(engine::Object* parent) {
  engine::Object* root = engine::create_object(ExitPopUp::kObjectName, parent);
  root->set_active(false);  // a window: shown when it is pushed
  engine::Object* panel = root->create_child("Panel");
  panel->add_component<engine::Image>();
  panel->create_child("txt_title")->add_component<engine::Text>()->set_text("Exit the game?");
  for (const char* name : {"btn_exit", "btn_cancel"}) {
    engine::Object* b = panel->create_child(name);
    b->add_component<engine::Image>();
    b->add_component<engine::Button>();
    // The string_view makes this a comparison of text; two plain const char pointers would compare
    // addresses.
    b->create_child("Text")->add_component<engine::Text>()->set_text(name == std::string_view("btn_exit") ? "Exit" : "Cancel");
  }
  // Added after the panel and its buttons, since awake searches for them below this object.
  root->add_component<ExitPopUp>();
  return root;
}

}  // namespace

void register_window_content() {
  Game::Connectivity::register_connectivity_content();
  // Only the function is handed over; no reachability test is made during registration.
  Game::Connectivity::ConnectionChecker::ReachabilityTest = &Wexmoor::QVPlugins::QVPCore::IsConnectedToTheInternet;
  engine::Resources::add_template(ExitPopUp::kTemplate, build_exit_popup);
}
