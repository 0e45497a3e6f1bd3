/*
 * Builds the no-connection popup in code, registers it as a resource template, and opens and
 * closes it. register_connectivity_content must run before the popup is first shown, since
 * CommonPopup::CreateAsync fails its task when the path has no template. Closing goes through the
 * popup's own CloseAsync, which plays the "close" state defined here.
 */
#include "foundation/connectivity/ConnectivityUtil.h"

#include <memory>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace Game::Connectivity {

using Game::Common::CommonPopup;

engine::Task<engine::Ref<CommonPopup>> ConnectivityUtil::ShowNoConnectionPopupAsync() {
  return CommonPopup::CreateAsync(RES_PATH_NO_CONNECTION_POPUP);
}

engine::Task<void> ConnectivityUtil::ClosePopupAsync(engine::Ref<CommonPopup> popup) {
  // A popup that is already gone counts as closed, so the caller's wait still completes.
  if (CommonPopup* live = popup.get()) return live->CloseAsync();
  return engine::completed_task();
}

namespace {

std::shared_ptr<engine::AnimatorController> popup_controller() {
  auto controller = std::make_shared<engine::AnimatorController>("NoConnectionPopup");
  controller->add_state("open", 0.25f);
  // CommonPopup plays this state by name and waits its 0.25 s before destroying the popup, so the
  // name must stay "close".
  controller->add_state("close", 0.25f);
  controller->set_default_state("open");
  return controller;
}

engine::Object* build_no_connection_popup(engine::Object* parent) {
  engine::Object* root = engine::create_object("NoConnectionPopup", parent);
  engine::Canvas* canvas = root->add_component<engine::Canvas>();
  canvas->set_sort_order(100);  // above every window of the game
  auto* animator = root->add_component<engine::Animator>();
  animator->set_controller(popup_controller());
  // The component has to sit on the root, because CreateAsync looks for it on the instance itself.
  auto* popup = root->add_component<CommonPopup>();
  // If this were left unset, closing would skip the animation and its wait and destroy the popup
  // straight away.
  popup->animator = animator;

  engine::Object* panel = root->create_child("Panel");
  panel->add_component<engine::Image>();
  panel->create_child("txt_title")->add_component<engine::Text>()->set_text("No Internet Connection");
  panel->create_child("txt_message")->add_component<engine::Text>()->set_text(
      "Please check your connection. The game goes on as soon as you are back online.");
  engine::Object* close = panel->create_child("btn_close");
  close->add_component<engine::Image>();
  // The button captures a handle, so a click that arrives after the popup has been destroyed does
  // nothing.
  engine::Ref<CommonPopup> target(popup);
  (void)close->add_component<engine::Button>()->on_click().add([target] {
    if (CommonPopup* p = target.get()) p->OnCloseClicked();
  });
  return root;
}

}  // namespace

void register_connectivity_content() {
  engine::Resources::add_template(ConnectivityUtil::RES_PATH_NO_CONNECTION_POPUP, build_no_connection_popup);
}

}  // namespace Game::Connectivity
