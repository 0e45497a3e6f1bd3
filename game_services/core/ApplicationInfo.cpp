/*
 * Keeps the process-wide version and package id in function-local statics, created with their
 * defaults on first use, so they can be read even during static initialization.
 */
#include "game_services/core/ApplicationInfo.h"

namespace Quillfen::GameServices::Core {

namespace {
std::string& version() {
  static std::string v = ApplicationInfo::kDefaultVersion;
  return v;
}
std::string& package_id() {
  static std::string p = ApplicationInfo::kDefaultPackageId;
  return p;
}
}  // namespace

// The reference is to the stored text itself, so a later setter or Reset changes it.
const std::string& ApplicationInfo::Version() { return version(); }
const std::string& ApplicationInfo::PackageId() { return package_id(); }
void ApplicationInfo::SetVersion(std::string_view v) { version() = std::string(v); }
void ApplicationInfo::SetPackageId(std::string_view p) { package_id() = std::string(p); }
void ApplicationInfo::Reset() {
  version() = kDefaultVersion;
  package_id() = kDefaultPackageId;
}

}  // namespace Quillfen::GameServices::Core
