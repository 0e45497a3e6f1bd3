/*
 * Stands in for the native layer by calling registered wrappers directly and reading configuration
 * from disk.
 */
#include "publisher_bridge/QVPCoreDesktopImpl.h"

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPInternal.h"

namespace Wexmoor::QVPlugins {

using detail::call_by_name;
using detail::rate_us_back_handling;

void QVPCoreDesktopImpl::Setup() {
  // Setup triggers the privacy wrapper's notification itself, since no native side is present to
  // send it.
  if (!call_by_name("Wexmoor.QVPlugins.QVPPrivacySettings", "NotifyRemoteConsentModeReady"))
    engine::log::info("QVPCore::EditorImpl::Setup: QVPPrivacySettings not found");
}

bool QVPCoreDesktopImpl::OnBackPressed() { return rate_us_back_handling(); }

std::optional<std::string> QVPCoreDesktopImpl::GetConfigurationJson(std::string_view serviceName) {
  const std::string relative = "qvp/configurations/" + std::string(serviceName) + ".json";
  // An empty result from confine_path is treated like a missing file, so both give nullopt.
  auto full = engine::confine_path(engine::Paths::streaming_assets_path(), relative);
  if (!full || !engine::file_exists(*full)) return std::nullopt;
  return engine::read_all_text(*full);
}

}  // namespace Wexmoor::QVPlugins
