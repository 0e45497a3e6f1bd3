/*
 * Turns the descriptor reply into a checked struct: absent or null members keep their defaults,
 * while members of the wrong type throw.
 */
#include "session_state/CloudGetResponse.h"

#include <stdexcept>

namespace Quillfen::GameServices::SessionState::Internal {

namespace {
std::string text_member(const engine::OrderedJson& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::invalid_argument(std::string("descriptor member ") + name + " is not a text");
  return it->get<std::string>();
}
}  // namespace

std::optional<CloudGetResponse> CloudGetResponse::Parse(IDataSerializer& serializer, const std::string& text) {
  engine::OrderedJson j = serializer.DeserializeTree(text);
  if (!j.is_object()) return std::nullopt;
  CloudGetResponse d;
  d.userId = text_member(j, "userId");
  d.name = text_member(j, "name");
  d.createdAt = text_member(j, "createdAt");
  d.fileURL = text_member(j, "fileURL");
  // The size must be a JSON integer: 12 is taken, 12.5 or "12" throws.
  if (auto it = j.find("size"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) throw std::invalid_argument("descriptor member size is not an integer");
    d.size = it->get<std::int64_t>();
  }
  // Without an address there is nothing to download, so {"name":"a","size":5} yields no descriptor
  // even though it parsed.
  if (d.fileURL.empty()) return std::nullopt;
  return d;
}

}  // namespace Quillfen::GameServices::SessionState::Internal
