#include "game/settings/PrintUserId.h"

#include <utility>

#include "engine/device/device.h"
#include "engine/support/log.h"
#include "game_services/Coupons.h"
#include "game/settings/LocalizedText.h"

namespace {

PrintUserId::UserIdSource& user_id_source() {
  static PrintUserId::UserIdSource source;
  return source;
}

}  // namespace

void PrintUserId::SetUserIdSource(UserIdSource source) { user_id_source() = std::move(source); }

void PrintUserId::on_enable() {
  const std::string id = user_id_source() ? user_id_source()() : Quillfen::GameServices::Coupons::GetUserId();
  engine::log::info("~~~~ PrintUserId.OnEnable: " + id);
  if (id.empty()) return;
  if (LocalizedText* localized = object().get_component<LocalizedText>()) localized->set_enabled(false);
  engine::Text* text = label.get();
  if (!text) text = object().get_component<engine::Text>();
  if (text) text->set_text("User ID: " + id);
  engine::Device::set_clipboard(id);
}
