#pragma once
// The error of a call that the object's state does not allow.
#include <stdexcept>
#include <string>

namespace Quillfen::GameServices::Core {

class InvalidOperationError : public std::logic_error {
 public:
  explicit InvalidOperationError(const std::string& message) : std::logic_error(message) {}
};

}  // namespace Quillfen::GameServices::Core
