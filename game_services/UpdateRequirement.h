#pragma once
// What the running version must do about an update.

namespace Quillfen::GameServices {

enum class UpdateRequirement { None = 0, Optional = 1, Mandatory = 2 };

inline const char* UpdateRequirementName(UpdateRequirement requirement) {
  switch (requirement) {
    case UpdateRequirement::None: return "None";
    case UpdateRequirement::Optional: return "Optional";
    case UpdateRequirement::Mandatory: return "Mandatory";
  }
  return "None";
}

}  // namespace Quillfen::GameServices
