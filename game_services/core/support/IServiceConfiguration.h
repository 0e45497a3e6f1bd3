#pragma once
// A configuration record read from the publisher SDK's configuration sections.
namespace Quillfen::GameServices::Core::Support {

class IServiceConfiguration {
 public:
  virtual ~IServiceConfiguration() = default;
  // True when the record holds every field its user needs.
  virtual bool IsValid() const = 0;
};

}  // namespace Quillfen::GameServices::Core::Support
