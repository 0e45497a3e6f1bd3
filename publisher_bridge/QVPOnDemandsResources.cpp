/*
 * Matches native install and failure messages to the waiting download requests. Each message names
 * a bundle; Complete takes every request for that bundle out of the shared list and then runs its
 * callback with the result.
 */
#include "publisher_bridge/QVPOnDemandsResources.h"

#include "engine/support/log.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

std::vector<QVPOnDemandsResources::Request>& QVPOnDemandsResources::PendingRequests() {
  // One list shared by all callers, created on first use; the reference lets them add to it
  // directly.
  static std::vector<Request> requests;
  return requests;
}

QVPOnDemandsResources::OnDemandResourcesDelegate::OnDemandResourcesDelegate() {
  Receive("OnODRInstalled", &OnDemandResourcesDelegate::OnODRInstalled);
  Receive("OnODRFailed", &OnDemandResourcesDelegate::OnODRFailed);
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::OnODRInstalled(const std::optional<std::string>& message) {
  engine::log::info("OnDemandResourcesDelegate::OnODRInstalled: " + message.value_or(""));
  auto record = message ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  Complete(JsonUtilityWrapper::Text(record, "bundleName"), DownloadResult{true, 0});
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::OnODRFailed(const std::optional<std::string>& message) {
  engine::log::info("OnDemandResourcesDelegate::OnODRFailed: " + message.value_or(""));
  auto record = message ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  Complete(JsonUtilityWrapper::Text(record, "bundleName"), DownloadResult{false, JsonUtilityWrapper::Int(record, "errorCode")});
}

void QVPOnDemandsResources::OnDemandResourcesDelegate::Complete(const std::string& bundle, const DownloadResult& result) {
  auto& pending = PendingRequests();
  // Matches are moved out before any callback runs, so a callback may add new requests without
  // upsetting the loop. With requests for "a", "b" and "a" pending, a message for "a" finishes two
  // and leaves "b".
  std::vector<Request> done;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->bundleName == bundle) {
      done.push_back(std::move(*it));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  // Bundles are not loaded by this layer: nothing here requests a download that loads one.
  for (auto& r : done)
    if (r.onDone) r.onDone(result);
}

}  // namespace Wexmoor::QVPlugins
