/*
 * Static entry point for analytics calls and events. Outgoing calls go through Impl(), which picks
 * one implementation on first use and keeps it until Reset(); without one they do nothing or
 * return a fallback. Incoming messages take the opposite path: AnalyticsDelegate reads the text
 * sent by the native side and raises the static events that listeners have joined. GetStringValue
 * and RestoreUserProperties add work of their own, the first by looking in an override table, the
 * second by checking values against a fixed list of typed keys.
 */
#include "publisher_bridge/QVPAnalytics.h"

#include <charconv>
#include <cmath>

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::Boxed;
using engine::BoxedMap;

std::unique_ptr<BoxedMap> QVPAnalytics::_overrideConfig;
std::unique_ptr<IAnalytics> QVPAnalytics::_impl;
// Tells "not tried yet" from "tried, and no implementation fits", which a null _impl alone cannot
// do.
bool QVPAnalytics::_implMade = false;

// With the switches known and analytics off, the editor implementation is used even on a native
// platform. Otherwise, also when the switches are null, a native platform gets the Android one and
// any other platform gets none. Callers must check for null, which is returned, with an error
// logged, on every call until Reset().
IAnalytics* QVPAnalytics::Impl() {
  if (!_implMade) {
    // Set before the choice is made, so a choice that yields nothing is not repeated on the next
    // call.
    _implMade = true;
    const QVPIncludedServices* switches = QVPCore::IncludedServices();
    if (switches && !switches->analytics) _impl = std::make_unique<QVPAnalyticsEditorImpl>();
    else if (QVPCore::IsNativePlatform()) _impl = std::make_unique<QVPAnalyticsAndroidImpl>();
  }
  if (!_impl) engine::log::error("QVPAnalytics::Impl: failed to create native impl");
  return _impl.get();
}

// Returns to the state before first use: the next Impl() call chooses again from the switches and
// platform of that moment, and listeners of the events cleared here must subscribe again.
void QVPAnalytics::Reset() {
  _impl.reset();
  _implMade = false;
  _overrideConfig.reset();
  OnDeltaDnaReadyEvent.clear();
  OnRemoteValueProviderReadyEvent.clear();
  OnRemoteFetchCompletedEvent.clear();
  OnRemoteConfigReadyEvent.clear();
  OnDidFetchCompleteForImageMessage.clear();
  OnDismissImageMessage.clear();
  OnRecievedFirebaseInstallationIdEvent.clear();
  OnDDNALogEvent.clear();
  OnActionImageMessage.clear();
}

void QVPAnalytics::LogEvent(std::int64_t targets, std::string_view eventName, const BoxedMap* eventParams, bool timed,
                            bool qvpInternal) {
  QVPLogger::Log("QVPAnalytics::LogEvent:eventName=" + std::string(eventName), eventParams);
  // Checked before Impl(), so the reserved name reaches neither implementation. The caller gets no
  // sign of the refusal except this warning.
  if (eventName == "ad_impression") {
    engine::log::warning(
        "QVPAnalytics::LogEvent: eventName is ad_impression. This is a reserved event name and should not be used. It will "
        "not be sent.");
    return;
  }
  if (IAnalytics* impl = Impl()) impl->LogEvent(targets, eventName, eventParams, timed, qvpInternal);
}

void QVPAnalytics::LogEvent(std::string_view eventName, const BoxedMap* eventParams, bool timed, bool qvpInternal) {
  // Goes through the full overload, so the reserved name is refused here as well.
  LogEvent(kFirebase, eventName, eventParams, timed, qvpInternal);
}

void QVPAnalytics::AddExtras(const BoxedMap* extras) {
  if (IAnalytics* impl = Impl()) impl->AddExtras(extras);
}

void QVPAnalytics::RemoveExtras(const std::vector<std::string>& keys) {
  if (IAnalytics* impl = Impl()) impl->RemoveExtras(keys);
}

void QVPAnalytics::SetUserProperties(std::string_view json) {
  if (IAnalytics* impl = Impl()) impl->SetUserProperties(json);
}

// An override entry ends the search even when it is not text; a key absent from the table falls
// through to the implementation. With no implementation the answer is empty text, not nullopt.
std::optional<std::string> QVPAnalytics::GetStringValue(std::string_view key) {
  QVPLogger::Log("QVPAnalytics::GetStringValue:key=" + std::string(key));
  if (_overrideConfig) {
    if (const Boxed* entry = _overrideConfig->find(key)) {
      if (const std::string* t = entry->as_text()) return *t;
      return std::nullopt;
    }
  }
  if (IAnalytics* impl = Impl()) return impl->GetRemoteStringSync(key);
  return std::string();
}

bool QVPAnalytics::IsRemoteFetchComplete() {
  IAnalytics* impl = Impl();
  // Having no implementation reads as "not complete", so code that waits for true needs another
  // way out.
  return impl ? impl->IsRemoteFetchComplete() : false;
}

// Nullopt covers three cases: no implementation, no text from it, or text that is not a JSON
// object. An empty object gives an empty list instead.
std::optional<std::vector<std::pair<std::string, std::string>>> QVPAnalytics::GetUserProperties() {
  IAnalytics* impl = Impl();
  if (!impl) return std::nullopt;
  auto text = impl->GetUserProperties();
  if (!text) return std::nullopt;
  Boxed parsed = QVPJson::Deserialize(*text);
  const BoxedMap* map = parsed.as_map();
  if (!map) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  // Null values are left out and other non-text values become display text, so {"a":1,"b":null}
  // yields a single pair, for a.
  for (const auto& [k, v] : *map)
    if (!v.is_null()) out.emplace_back(k, v.is_text() ? *v.as_text() : v.to_display_text());
  return out;
}

namespace {
enum class PropType { Text, Int, Float };
struct PropKey {
  const char* key;
  PropType type;
};
// The keys that can be restored, with the type each is sent as. A property whose key is not listed
// here is dropped without a message, so a new property needs an entry.
constexpr PropKey kUserPropertyKeys[] = {
    {"progress_id", PropType::Text},     {"qvpInterShows", PropType::Int},      {"qvpInterRev", PropType::Float},
    {"qvpRvShows", PropType::Int},       {"qvpRvRev", PropType::Float},         {"qvpAdRev", PropType::Float},
    {"hard_currency", PropType::Text},   {"soft_currency", PropType::Text},     {"qvpDaysSinceInstall", PropType::Int},
    {"userLevel", PropType::Text},       {"qvpTotalGameTime", PropType::Int},   {"custom_segment_name", PropType::Text},
    {"adECPM", PropType::Float},
};

// Accepts a whole decimal number with spaces or tabs around it: " +12 " gives 12. Nullopt means
// the text is no such number or does not fit 32 bits.
std::optional<std::int32_t> parse_int(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  // from_chars takes a minus sign but not a plus sign, so one leading plus is skipped by hand.
  if (b < e && text[b] == '+') ++b;
  std::int32_t v = 0;
  auto r = std::from_chars(text.data() + b, text.data() + e, v);
  // Reading must stop exactly at the trimmed end: "12a" stops after 12 and is refused, 3000000000
  // gives a range error, and blank text leaves b equal to e.
  if (b == e || r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
  return v;
}

// Trims and demands a full match as parse_int does. from_chars ignores the locale, so "1e3" gives
// 1000 while "1,5" stops at the comma and is refused.
std::optional<float> parse_float(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b < e && text[b] == '+') ++b;
  float v = 0;
  auto r = std::from_chars(text.data() + b, text.data() + e, v);
  // from_chars also reads "inf" and "nan"; these are refused because JSON has no number for them.
  if (b == e || r.ec != std::errc() || r.ptr != text.data() + e || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

// Turns text pairs into one typed JSON object. A value that is missing or fails to parse costs
// only its own key; the rest is still handed on, as an empty object if nothing is left.
void QVPAnalytics::RestoreUserProperties(std::string_view accountId, const std::vector<std::pair<std::string, std::string>>& properties) {
  if (accountId.empty()) {
    engine::log::error("QVPAnalytics::RestoreUserProperties: accountId can't be null");
    return;
  }
  // The scan does not stop at the first match, so the last of several equal keys wins: userLevel 3
  // followed by userLevel 5 restores 5.
  auto find = [&](std::string_view key) -> const std::string* {
    const std::string* found = nullptr;
    for (const auto& [k, v] : properties)
      if (k == key) found = &v;
    return found;
  };
  BoxedMap map;
  for (const PropKey& pk : kUserPropertyKeys) {
    const std::string key = pk.key;
    const std::string* value = find(key);
    // Only this key is reported when absent and refused when empty. Other absent keys are skipped
    // silently, and an empty userLevel is sent as it is.
    if (key == "progress_id" && (!value || value->empty())) {
      engine::log::error(
          "RestoreUserProperties: 'progress_id/clientId' will not be restored because it is not provided in the properties "
          "dictionary or it's empty string.");
      continue;
    }
    if (!value) continue;
    switch (pk.type) {
      case PropType::Text: map.set(key, Boxed(*value)); break;
      case PropType::Int:
        if (auto v = parse_int(*value)) map.set(key, Boxed(*v));
        else
          engine::log::error(std::string(key == "qvpInterShows" ? "PARSING FAILED for RestoreUserProperties: '"
                                                                : "PARSING FAILED for RestoreUserProperties:: '") +
                             key + "' user property will not be restored because it's not a valid integer");
        break;
      case PropType::Float:
        if (auto v = parse_float(*value)) map.set(key, Boxed(*v));
        else
          engine::log::error("PARSING FAILED for RestoreUserProperties:: '" + key +
                             "' user property will not be restored because it's not a valid float");
        break;
    }
  }
  if (IAnalytics* impl = Impl()) impl->RestoreUserProperties(accountId, QVPJson::Serialize(Boxed(map)));
}

// ---- analytics messages -------------------------------------------------------------------

QVPAnalytics::AnalyticsDelegate::AnalyticsDelegate() {
  // The strings are message names, independent of the C++ names: renaming a handler must leave its
  // string unchanged.
  Receive("RemoteConfigReady", &AnalyticsDelegate::RemoteConfigReady);
  Receive("onRemoteFetchCompleted", &AnalyticsDelegate::onRemoteFetchCompleted);
  Receive("OnReceivedInstallationId", &AnalyticsDelegate::OnReceivedInstallationId);
  Receive("onRemoteValueProviderReady", &AnalyticsDelegate::onRemoteValueProviderReady);
  Receive("onRequestValueComplete", &AnalyticsDelegate::onRequestValueComplete);
  Receive("onRequestValueDictionaryComplete", &AnalyticsDelegate::onRequestValueDictionaryComplete);
  Receive("OnDDNALogEventCalled", &AnalyticsDelegate::OnDDNALogEventCalled);
  Receive("OnGotGeoCode", &AnalyticsDelegate::OnGotGeoCode);
}

// Listeners get the raw text, unparsed. An absent message is logged as empty text and raises
// nothing.
void QVPAnalytics::AnalyticsDelegate::RemoteConfigReady(const std::optional<std::string>& message) {
  engine::log::info("QVPAnalytics::AnalyticsDelegate::RemoteConfigReady: " + message.value_or(""));
  if (message) OnRemoteConfigReadyEvent.raise(*message);
}

// The event is raised for a failed fetch too, with false, so listeners must look at the argument
// and not take the call itself as success.
void QVPAnalytics::AnalyticsDelegate::onRemoteFetchCompleted(const std::optional<std::string>& message) {
  engine::log::info("QVPAnalytics::AnalyticsDelegate::onRemoteFetchCompleted: " + message.value_or(""));
  if (!message) return;
  auto record = JsonUtilityWrapper::FromJson(*message);
  const bool succeeded = JsonUtilityWrapper::Bool(record, "fetchSucceeded");
  engine::log::info(std::string("QVPAnalytics::NotifyOnRemoteFetchCompletedEvent:fetchSucceeded=") + engine::format_bool(succeeded));
  OnRemoteFetchCompletedEvent.raise(succeeded);
}

void QVPAnalytics::AnalyticsDelegate::OnReceivedInstallationId(const std::optional<std::string>& message) {
  engine::log::info("AnalyticsDelegate::OnReceivedInstallationId: " + message.value_or(""));
  if (!message) return;
  auto record = JsonUtilityWrapper::FromJson(*message);
  // An id that is missing or not text would reach the listeners as an empty id.
  const engine::Json* id = record && record->is_object() && record->contains("installationId") ? &(*record)["installationId"] : nullptr;
  // A null id covers text that did not parse, JSON that is not an object and an object without the
  // key; the second test refuses values such as numbers.
  if (!id || !id->is_string()) {
    engine::log::warning("AnalyticsDelegate::OnReceivedInstallationId: the message holds no installation id text; ignored");
    return;
  }
  OnRecievedFirebaseInstallationIdEvent.raise(id->get<std::string>());
}

// Raised for "not ready" as well as "ready"; only an absent message is dropped.
void QVPAnalytics::AnalyticsDelegate::onRemoteValueProviderReady(const std::optional<std::string>& message) {
  if (!message) return;
  auto record = JsonUtilityWrapper::FromJson(*message);
  OnRemoteValueProviderReadyEvent.raise(JsonUtilityWrapper::Bool(record, "ready"));
}

// Answers of asynchronous lookups that this program does not make.
void QVPAnalytics::AnalyticsDelegate::onRequestValueComplete(const std::optional<std::string>&) {}
void QVPAnalytics::AnalyticsDelegate::onRequestValueDictionaryComplete(const std::optional<std::string>&) {}
void QVPAnalytics::AnalyticsDelegate::OnDDNALogEventCalled(const std::optional<std::string>&) {}
void QVPAnalytics::AnalyticsDelegate::OnGotGeoCode(const std::optional<std::string>&) {}

}  // namespace Wexmoor::QVPlugins
