/*
 * Turns the player's choice in the update prompt into one analytics event. Each public method
 * states whether the held requirement permits its choice, and Report enforces that before it sends
 * anything.
 */
#include "game_services/ForceUpdateContext.h"

#include <string>

#include "engine/support/boxed.h"
#include "game_services/core/InvalidOperationError.h"
#include "publisher_bridge/QVPAnalytics.h"

namespace Quillfen::GameServices {

void ForceUpdateContext::Report(const char* choice, const char* userChoice, bool allowed) const {
  const char* type = UpdateRequirementName(_updateRequirement);
  // Thrown before the event is built, so a refused choice leaves no trace in analytics; choice
  // appears only in this message, userChoice only in the event.
  if (!allowed)
    throw Core::InvalidOperationError(std::string("Unexpected selection \"") + choice + "\" for update type \"" + type + "\"");
  engine::BoxedMap params;
  params.set("updateType", std::string(type));
  params.set("cooldownHours", _cooldownHours);
  params.set("userChoice", std::string(userChoice));
  Wexmoor::QVPlugins::QVPAnalytics::LogEvent("forceUpdatePopup", &params, false, false);
}

void ForceUpdateContext::ReportUpdateSelected() const {
  Report("update", "Update", _updateRequirement != UpdateRequirement::None);
}

void ForceUpdateContext::ReportLaterSelected() const {
  // Postponing is valid only for an optional update; a mandatory one leaves updating or exiting.
  Report("later", "Later", _updateRequirement == UpdateRequirement::Optional);
}

void ForceUpdateContext::ReportExitSelected() const {
  Report("exit", "Exit", _updateRequirement != UpdateRequirement::None);
}

}  // namespace Quillfen::GameServices
