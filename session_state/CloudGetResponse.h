#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "session_state/interfaces.h"

namespace Quillfen::GameServices::SessionState::Internal {

// The record descriptor: the reply of the descriptor request.
struct CloudGetResponse {
  std::string userId;
  std::string name;
  std::int64_t size = 0;
  std::string createdAt;
  std::string fileURL;

  // Usable only when it parses as an object and has a fileURL; throws on text that is not JSON
  // or members of the wrong type.
  static std::optional<CloudGetResponse> Parse(IDataSerializer& serializer, const std::string& text);
};

}  // namespace Quillfen::GameServices::SessionState::Internal
