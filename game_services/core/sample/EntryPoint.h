#pragma once
// A sample start of the registry with one injected configuration record. Nothing in the game
// calls it; it shows how a service receives an object handed to Main::Init.
#include <string>

#include "engine/async/task.h"

namespace Quillfen::GameServices::Core::Sample {

struct ModuleConfig {
  std::string serviceUrl = "http://127.0.0.1:8470/sample";
  int retryCount = 3;
};

class EntryPoint {
 public:
  // Starts the registry with a ModuleConfig.
  static engine::Task<void> Start();
};

}  // namespace Quillfen::GameServices::Core::Sample
