/*
 * Collects a player's custom properties and flattens them, together with the built-in ones, into
 * the text pairs sent with an upload.
 */
#include "session_state/cloud.h"

#include <stdexcept>

#include "engine/support/text.h"

namespace Quillfen::GameServices::SessionState {

void PlayerProfile::AddProperty(std::string_view key, engine::Boxed value) {
  std::string lower = engine::ascii_lower(key);
  // The comparison uses the lowered key, so "NickName" is refused as well.
  if (lower == "nickname" || lower == "avatarurl") throw std::invalid_argument(lower + " is a reserved property name");
  _customData.set(std::move(lower), std::move(value));
}

PlayerProperties PlayerProfile::GetAllProperties(const std::string& playerId) const {
  PlayerProperties out;
  // Room for the custom properties plus the three fixed entries appended after them.
  out.reserve(_customData.size() + 3);
  for (const auto& [key, value] : _customData) out.emplace_back("profile." + key, value.to_display_text());
  out.emplace_back("profile.playerId", playerId);
  out.emplace_back("profile.nickname", _nickname);
  out.emplace_back("profile.avatarURL", _avatarUrl);
  return out;
}

}  // namespace Quillfen::GameServices::SessionState
