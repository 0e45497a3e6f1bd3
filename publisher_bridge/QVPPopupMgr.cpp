/*
 * Asks the native popup manager whether a popup should show for a source; no service or a
 * non-boolean answer counts as no.
 */
#include "publisher_bridge/QVPPopupMgr.h"

#include "publisher_bridge/QVPCore.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;

bool QVPPopupMgr::ShouldShow(std::string_view source) {
  auto service = QVPCore::GetServiceJavaObject("getPopUpMgr");
  if (!service) return false;
  return NativeBridge::call(service, "shouldShow", {std::string(source)}).as_bool().value_or(false);
}

}  // namespace Wexmoor::QVPlugins
