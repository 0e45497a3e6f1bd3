#pragma once
// The publisher layer's configuration sections, tried in the order "global", "gameServices",
// "additionalConfig": the first section that the caller's test accepts wins. Each caller names
// its own log lines; a missing text leaves that line out.
//
// A section whose text is not valid JSON ends the lookup (the caller's `unreadable` line, an
// error): such a configuration is broken, and guessing past it could pick a wrong address.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/support/json.h"

namespace Quillfen::GameServices::Core::Support {

struct ConfigurationLookupTexts {
  std::string using_prefix;                     // info: prefix + section + "'"
  std::optional<std::string> rejected_prefix;   // warning: prefix + section + rejected_suffix
  std::string rejected_suffix;
  std::optional<std::string> none_found;        // error, after the three sections
  std::string unreadable_prefix;                // error: prefix + section + unreadable_suffix
  std::string unreadable_suffix;
};

struct ConfigurationLookup {
  enum class Outcome { Found, NotFound, Unreadable };
  Outcome outcome = Outcome::NotFound;
  std::string section;
  engine::Json record;  // the section's JSON, when found
};

class ServiceConfiguration {
 public:
  static constexpr std::array<const char*, 3> kSections = {"global", "gameServices", "additionalConfig"};

  // `accepts` sees each section's JSON (an object; a section with no text is never shown).
  static ConfigurationLookup FindSection(const std::function<bool(const engine::Json&)>& accepts,
                                         const ConfigurationLookupTexts& texts);

  // The first record T (read with T::FromJson, tested with IsValid) among the sections, with
  // the "ServiceConfig: " lines.
  template <class T>
  static std::optional<T> GetConfiguration() {
    auto found = FindSection([](const engine::Json& j) {
      auto record = T::FromJson(j);
      return record && record->IsValid();
    }, ServiceConfigTexts());
    if (found.outcome != ConfigurationLookup::Outcome::Found) return std::nullopt;
    return T::FromJson(found.record);
  }

  static const ConfigurationLookupTexts& ServiceConfigTexts();
};

}  // namespace Quillfen::GameServices::Core::Support
