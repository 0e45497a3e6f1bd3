#pragma once
// The outcome of the update check, handed to its caller, who reports the player's choice here.
#include <cstdint>

#include "game_services/UpdateRequirement.h"

namespace Quillfen::GameServices {

class ForceUpdateContext {
 public:
  ForceUpdateContext(Quillfen::GameServices::UpdateRequirement updateRequirement, std::int32_t cooldownHours)
      : _updateRequirement(updateRequirement), _cooldownHours(cooldownHours) {}

  Quillfen::GameServices::UpdateRequirement UpdateRequirement() const { return _updateRequirement; }
  std::int32_t CooldownHours() const { return _cooldownHours; }

  // Each sends "forceUpdatePopup"; a choice the requirement does not allow throws
  // InvalidOperationError and sends nothing.
  void ReportUpdateSelected() const;  // Optional, Mandatory
  void ReportLaterSelected() const;   // Optional
  void ReportExitSelected() const;    // Optional, Mandatory

 private:
  void Report(const char* choice, const char* userChoice, bool allowed) const;

  Quillfen::GameServices::UpdateRequirement _updateRequirement;
  std::int32_t _cooldownHours;
};

}  // namespace Quillfen::GameServices
