/*
 * Declares the list of pending bundle downloads and the receiver that finishes them when the
 * native side reports success or failure.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publisher_bridge/QVPReceiver.h"

namespace Wexmoor::QVPlugins {

class QVPOnDemandsResources {
 public:
  struct DownloadResult {
    bool success = false;
    // Stays 0 on success; on failure it is read from the native message.
    std::int64_t errorCode = 0;
  };
  struct Request {
    std::string bundleName;
    bool loadBundle = false;
    // May be empty, in which case the request is dropped from the list without a call.
    std::function<void(const DownloadResult&)> onDone;
  };
  static std::vector<Request>& PendingRequests();

  class OnDemandResourcesDelegate : public QVPReceiver {
   public:
    OnDemandResourcesDelegate();
    void OnODRInstalled(const std::optional<std::string>& message);
    void OnODRFailed(const std::optional<std::string>& message);

   private:
    void Complete(const std::string& bundle, const DownloadResult& result);
  };
};

}  // namespace Wexmoor::QVPlugins
