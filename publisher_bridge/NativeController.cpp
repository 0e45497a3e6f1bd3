#include "publisher_bridge/RemoteConfigHelper.h"

#include "publisher_bridge/QVPManager.h"

ScreenRect NativeController::NativeController_Rect;

void NativeController::awake() {
  image = object().get_component<engine::Image>();
  HideBorder();
  NativeController_Rect = NativeControllerRect;
}

void NativeController::start() {
  if (QVPManager* manager = QVPManager::Instance.get()) {
    shown_ = manager->OnNativeShown.subscribe([this] { ShowBorder(); });
    hidden_ = manager->OnNativeHidden.subscribe([this] { HideBorder(); });
  }
  toggle_ = QVPManager::ToggleNativeCampaing.subscribe([this](bool toggle) { ToggleNative(toggle); });
}

void NativeController::on_destroy() {
  shown_.reset();
  hidden_.reset();
  toggle_.reset();
}

// The frame is its image and its border; the object itself stays active, so that the frame
// can follow the next will-show after a hide.
void NativeController::ToggleNative(bool toggle) {
  if (toggle) ShowBorder();
  else HideBorder();
}

void NativeController::ShowBorder() {
  if (engine::Image* i = image.get()) i->set_enabled(true);
  if (engine::Object* b = border.get()) b->set_active(true);
}

void NativeController::HideBorder() {
  if (engine::Image* i = image.get()) i->set_enabled(false);
  if (engine::Object* b = border.get()) b->set_active(false);
}
