#pragma once
// Native popup manager.
#include <string_view>

namespace Wexmoor::QVPlugins {

class QVPPopupMgr {
 public:
  static bool ShouldShow(std::string_view source);
};

}  // namespace Wexmoor::QVPlugins
