/*
 * Walks the publisher layer's sections in their fixed order and returns the first accepted JSON
 * object with its section name. The caller supplies both the test and the log texts, so the loop
 * knows nothing of record types. GetConfiguration passes a test that parses the record, then
 * parses the returned JSON again to build its result.
 */
#include "game_services/core/ServiceConfiguration.h"

#include <stdexcept>

#include "engine/support/log.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"

namespace Quillfen::GameServices::Core::Support {

ConfigurationLookup ServiceConfiguration::FindSection(const std::function<bool(const engine::Json&)>& accepts,
                                                      const ConfigurationLookupTexts& texts) {
  // A pointer cast gives null instead of throwing, so a bridge without the internal interface is
  // turned into an exception by hand.
  auto* core = dynamic_cast<Wexmoor::QVPlugins::IQVPCoreInternal*>(Wexmoor::QVPlugins::QVPCore::Impl());
  if (!core) throw std::bad_cast();
  for (const char* section : kSections) {
    std::optional<std::string> text = core->GetConfigurationJson(section);
    std::optional<engine::Json> json;
    // A missing or empty section leaves `json` unset and falls through to the rejected line, so
    // the search goes on. Text that parses to a non-object, such as [1], ends it.
    if (text && !text->empty()) {
      json = engine::parse_json(*text);
      if (!json || !json->is_object()) {
        engine::log::error(texts.unreadable_prefix + section + texts.unreadable_suffix);
        return {ConfigurationLookup::Outcome::Unreadable, section, {}};
      }
    }
    if (json && accepts(*json)) {
      engine::log::info(texts.using_prefix + section + "'");
      return {ConfigurationLookup::Outcome::Found, section, std::move(*json)};
    }
    if (texts.rejected_prefix) engine::log::warning(*texts.rejected_prefix + section + texts.rejected_suffix);
  }
  if (texts.none_found) engine::log::error(*texts.none_found);
  return {};
}

const ConfigurationLookupTexts& ServiceConfiguration::ServiceConfigTexts() {
  static const ConfigurationLookupTexts texts{
      "ServiceConfig: using configuration from '",
      std::string("ServiceConfig: configuration from '"),
      "' is missing required fields",
      std::string("ServiceConfig: no valid configuration found"),
      "ServiceConfig: configuration from '",
      "' is not valid JSON",
  };
  return texts;
}

}  // namespace Quillfen::GameServices::Core::Support
