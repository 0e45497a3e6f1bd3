#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

// Matches the stored type exactly: a std::string or a non-null const char* gives text, anything
// else none.
std::optional<std::string> native_message_text(const engine::MethodArg& arg) {
  if (const auto* s = std::any_cast<std::string>(&arg)) return *s;
  if (const auto* c = std::any_cast<const char*>(&arg)) {
    if (*c) return std::string(*c);
  }
  return std::nullopt;
}

}  // namespace Wexmoor::QVPlugins
