/*
 * Passes one default ModuleConfig to Main::Init and waits for it.
 */
#include "game_services/core/sample/EntryPoint.h"

#include "game_services/core/Main.h"

namespace Quillfen::GameServices::Core::Sample {

engine::Task<void> EntryPoint::Start() {
  // Static, so the pointer stays valid after this coroutine ends.
  static ModuleConfig config;
  co_await Main::Init(&config);
}

}  // namespace Quillfen::GameServices::Core::Sample
