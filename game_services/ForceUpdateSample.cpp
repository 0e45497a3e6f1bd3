#include "game_services/ForceUpdateSample.h"

#include <string>

#include "engine/support/log.h"
#include "game_services/ForceUpdate.h"
#include "publisher_bridge/QVPCore.h"

namespace Quillfen::GameServices {

namespace {
// Touches nothing of the component, so it may outlive it.
engine::Task<void> RunSample() {
  ForceUpdateContext context = co_await ForceUpdate::Run(std::nullopt);
  engine::log::info(std::string("Update requirement: ") + UpdateRequirementName(context.UpdateRequirement()));
}
}  // namespace

void ForceUpdateSample::start() {
  Wexmoor::QVPlugins::QVPCore::Setup();
  RunSample();
}

}  // namespace Quillfen::GameServices
