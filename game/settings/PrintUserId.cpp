/*
 * Shows the user id when the label is enabled and keeps it in shown_ for the copy button. The id
 * comes from a replaceable source or else from the coupon service. An empty id returns early and
 * leaves the label and shown_ as they were.
 */
#include "game/settings/PrintUserId.h"

#include <utility>

#include "engine/device/device.h"
#include "engine/support/log.h"
#include "engine/ui/selectable.h"
#include "game_services/Coupons.h"
#include "game/settings/LocalizedText.h"

namespace {

// The static inside the function is built at first use, so the order of static initialisation does
// not matter.
PrintUserId::UserIdSource& user_id_source() {
  static PrintUserId::UserIdSource source;
  return source;
}

}  // namespace

void PrintUserId::SetUserIdSource(UserIdSource source) { user_id_source() = std::move(source); }

std::string PrintUserId::Masked(std::string_view id) {
  constexpr std::size_t kShown = 4;
  if (id.size() <= kShown) return std::string(id.size(), '*');
  // For "abcdef" this gives two stars and then "cdef".
  return std::string(id.size() - kShown, '*') + std::string(id.substr(id.size() - kShown));
}

void PrintUserId::awake() {
  if (auto* button = object().get_component<engine::Button>()) click_ = button->on_click().subscribe([this] { CopyUserId(); });
}

void PrintUserId::on_destroy() { click_.reset(); }

void PrintUserId::on_enable() {
  const std::string id = user_id_source() ? user_id_source()() : Quillfen::GameServices::Coupons::GetUserId();
  engine::log::info("~~~~ PrintUserId.OnEnable: " + Masked(id));
  if (id.empty()) return;
  shown_ = id;
  if (LocalizedText* localized = object().get_component<LocalizedText>()) localized->set_enabled(false);
  engine::Text* text = label.get();
  if (!text) text = object().get_component<engine::Text>();
  if (text) text->set_text("User ID: " + id);
}

void PrintUserId::CopyUserId() {
  if (!shown_.empty()) engine::Device::set_clipboard(shown_);
}
