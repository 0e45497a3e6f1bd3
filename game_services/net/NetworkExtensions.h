#pragma once
// A task that completes when an engine web request has finished. It never faults and is never
// cancelled.
#include "engine/async/task.h"
#include "engine/net/web_request.h"

namespace Quillfen::GameServices::Core::Support {

class NetworkExtensions {
 public:
  static engine::Task<void> ToTask(engine::net::WebRequest& operation) { return operation.send(); }
};

}  // namespace Quillfen::GameServices::Core::Support
