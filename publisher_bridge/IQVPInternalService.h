#pragma once
// Marker of the platform implementation.

namespace Wexmoor::QVPlugins {

class IQVPInternalService {
 public:
  virtual ~IQVPInternalService() = default;
};

}  // namespace Wexmoor::QVPlugins
