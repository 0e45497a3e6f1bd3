#pragma once
// What the running application says about itself: its version text and its package identifier.
// Both are settings of the program, with the defaults below.
#include <string>
#include <string_view>

namespace Quillfen::GameServices::Core {

class ApplicationInfo {
 public:
  static constexpr const char* kDefaultVersion = "1.0.0";
  static constexpr const char* kDefaultPackageId = "com.frothwick.game";

  static const std::string& Version();
  static const std::string& PackageId();
  static void SetVersion(std::string_view version);
  static void SetPackageId(std::string_view packageId);
  static void Reset();
};

}  // namespace Quillfen::GameServices::Core
