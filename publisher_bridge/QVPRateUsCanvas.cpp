/*
 * Fills the rate-us dialog and routes its buttons to the actions given to Init. Init has to run
 * before the clicks matter, since an action that was not set is skipped. The store, never and
 * later buttons run their own action and then share the close path, which destroys the dialog.
 */
#include "publisher_bridge/QVPRateUsCanvas.h"

#include "engine/core/engine.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

void QVPRateUsCanvas::Init(std::function<void()> goToStoreAction, std::function<void()> neverAction,
                           std::function<void()> laterAction, std::function<void()> closeAction, std::string_view iconExtension) {
  goToStore_ = std::move(goToStoreAction);
  never_ = std::move(neverAction);
  later_ = std::move(laterAction);
  close_ = std::move(closeAction);
  // The icon file's bytes go into the child image "GameIconImage" as its texture (nothing
  // decodes them headless); the title into the child text "TitleText".
  const std::string icon_name = "game_icon." + std::string(iconExtension);
  auto bytes = QVPUtils::ReadDataFromStreamingAssets("qvp/rateus/" + icon_name);
  // Both the child and the file bytes are needed. If either is absent the image keeps its present
  // sprite, and the title below is still set.
  if (engine::Object* icon = object().find_child("GameIconImage"); icon && bytes) {
    if (auto* image = icon->get_component<engine::Image>()) {
      auto texture = std::make_shared<engine::Texture>();
      texture->name = icon_name;
      texture->pixels = std::move(*bytes);
      auto sprite = std::make_shared<engine::Sprite>();
      sprite->name = icon_name;
      sprite->texture = std::move(texture);
      image->set_sprite(std::move(sprite));
    }
  }
  if (engine::Object* title = object().find_child("TitleText"))
    if (auto* text = title->get_component<engine::Text>()) text->set_text("Enjoying " + std::string(kProductName) + "?");
}

void QVPRateUsCanvas::start() { engine::log::info("QVPRateUsCanvas::Start: screen orientation is Portrait"); }

void QVPRateUsCanvas::OnClickGoToStore() {
  engine::log::info("QVPRateUsCanvas::OnClickGoToStore");
  // The choice comes first because closing destroys the dialog. A click here runs goToStore_, then
  // close_, then the destroy.
  if (goToStore_) goToStore_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickNever() {
  engine::log::info("QVPRateUsCanvas::OnClickNever");
  if (never_) never_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickLater() {
  engine::log::info("QVPRateUsCanvas::OnClickLater");
  if (later_) later_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickClose() {
  engine::log::info("QVPRateUsCanvas::OnClickClose");
  if (close_) close_();
  // Kept as the last step, as this component belongs to the object being destroyed and no member
  // is touched afterwards.
  engine::destroy(&object());
}

}  // namespace Wexmoor::QVPlugins
