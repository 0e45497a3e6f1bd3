/*
 * Reads remote values as typed settings with a caller-supplied default, and tracks when the game
 * may stop waiting for them. Readiness comes either from the analytics fetch event or from the
 * timeout routine, and both end in SetRemoteReady. The flag is static, so it outlasts the
 * component that set it.
 */
#include "publisher_bridge/RemoteConfigHelper.h"

#include <charconv>
#include <cmath>

#include "engine/support/format.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "publisher_bridge/QVPAnalytics.h"

using Wexmoor::QVPlugins::QVPAnalytics;

bool RemoteConfigHelper::isRemoteReady = false;

RemoteConfigHelper::RemoteConfigHelper() {
  // The timeout is read when the routine is started, not here, so a RemoteTimeOut changed after
  // construction still counts.
  register_routine("TimeOutRemoteConfig", [this] { return TimeOutRemoteConfig(RemoteTimeOut); });
}

void RemoteConfigHelper::awake() {
  fetchCompleted_ = QVPAnalytics::OnRemoteFetchCompletedEvent.subscribe([](bool) { SetRemoteReady(); });
  // The start-up scene sets the service layer up, so its fetch may have completed before the
  // scene that holds this helper was loaded: a report it can no longer hear still counts.
  if (QVPAnalytics::IsRemoteFetchComplete()) SetRemoteReady();
}

void RemoteConfigHelper::on_destroy() { fetchCompleted_.reset(); }

// Ready means that waiting is over, not that values arrived: the timeout leads here as well. The
// flag is set before the event so listeners already see it true. Fetch and timeout can both call
// this, so listeners must accept a repeated report.
void RemoteConfigHelper::SetRemoteReady() {
  isRemoteReady = true;
  if (!OnRemoteReady.empty()) OnRemoteReady.raise(true);
}

void RemoteConfigHelper::Reset() {
  isRemoteReady = false;
  OnRemoteReady.clear();
}

namespace {
// A missing value and an empty one both come out as "", which the typed readers answer with the
// default.
std::string remote_text(std::string_view key) { return QVPAnalytics::GetStringValue(key).value_or(""); }

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}
}  // namespace

// The whole trimmed text must be a number that fits an int: " +12 " gives 12, while "12a" and
// "99999999999" log a warning and give the default.
int RemoteConfigHelper::GetInt(std::string_view key, int defaultVal) {
  const std::string text = remote_text(key);
  if (text.empty()) return defaultVal;
  std::string_view t = trimmed(text);
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return value;
  engine::log::warning(engine::format_text("can't parse firebase value {0} for key {1}, returning default value ({2})", text,
                                           std::string(key), defaultVal));
  return defaultVal;
}

bool RemoteConfigHelper::GetBool(std::string_view key, bool defaultVal) {
  // These four keys read as false whatever the remote value or the default says.
  if (key == "glitter_designed" || key == "glitter_sfx_designed" || key == "glitter_simple" || key == "glitter_sfx_simple")
    return false;
  const std::string text = remote_text(key);
  if (text.empty()) return defaultVal;
  const std::string lower = engine::ascii_lower(trimmed(text));
  if (lower == "true") return true;
  if (lower == "false") return false;
  if (text == "1") return true;
  if (text == "0") return false;
  return defaultVal;
}

float RemoteConfigHelper::GetFloat(std::string_view key, float defaultVal) {
  const std::string text = remote_text(key);
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float value = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  // The end-pointer test rejects partly numeric text such as "0.5x". Unlike GetInt, this falls
  // back without a warning.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return defaultVal;
  return value;
}

std::string RemoteConfigHelper::GetString(std::string_view key, std::string_view defaultVal) {
  std::string text = remote_text(key);
  return text.empty() ? std::string(defaultVal) : text;
}

// Checks once a second. With 4.0 and no fetch it waits four times, at 4, 3, 2 and 1, then reports
// ready at 0; a start value of 0 or less reports at once.
engine::Routine RemoteConfigHelper::TimeOutRemoteConfig(float remainingTime) {
  while (true) {
    if (QVPAnalytics::IsRemoteFetchComplete() || remainingTime <= 0) {
      SetRemoteReady();
      co_return;
    }
    co_yield engine::WaitSeconds{1.0f};
    remainingTime -= 1.0f;
  }
}
