/*
 * Decides at start-up whether the running version is to be offered an update. Run finds the
 * service address, starts CheckTask under a scope that outlives the caller, and races it against a
 * timer. An answer in time is used directly; otherwise Run falls back on a result that an earlier,
 * late check left in the preferences. The two sides share the cancellation token, which tells
 * CheckTask to store its answer instead of returning it, and the phase, which tells Run what the
 * check was waiting for.
 */
#include "game_services/ForceUpdate.h"

#include <memory>
#include <stdexcept>

#include "engine/async/main_context.h"
#include "engine/async/owner.h"
#include "engine/storage/prefs.h"
#include "engine/support/boxed.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/core/ServiceConfiguration.h"
#include "publisher_bridge/QVPAnalytics.h"

namespace Quillfen::GameServices {

using Internal::ForceUpdate::ForceUpdateResponse;
using Internal::ForceUpdate::ForceUpdateService;
using Wexmoor::QVPlugins::QVPAnalytics;

namespace {

// The check's background work belongs to the service, so it outlives the component that asked
// (the start-up scene goes away while a late answer is still being decided).
engine::TaskScope& ServiceTasks() {
  static engine::TaskScope scope;
  return scope;
}

void SendEvent(const char* name, const engine::BoxedMap& params = {}) { QVPAnalytics::LogEvent(name, &params, false, false); }

// True when `task` completes within `seconds` of the engine's real clock.
template <class T>
engine::Task<bool> CompletesWithin(engine::Task<T> task, double seconds) {
  // Both callbacks hold the source by shared pointer because the slower one can fire after this
  // coroutine has ended. The first to set the result wins, and the other's try_set_result has no
  // effect.
  auto first = std::make_shared<engine::TaskCompletionSource<bool>>();
  engine::CancellationTokenSource stop_timer;
  task.state()->on_completed([first](engine::detail::TaskStateBase&) { first->try_set_result(true); });
  engine::Task<void> timer = engine::delay(seconds, stop_timer.token());
  timer.state()->on_completed([first](engine::detail::TaskStateBase&) { first->try_set_result(false); });
  // Losing the race does not stop the task; it runs on, and the caller decides what to do about
  // it.
  bool completed = co_await first->task();
  stop_timer.cancel();
  co_return completed;
}

// Phase reports, delivered through the main-thread context.
struct Progress {
  // Shared rather than held by value, so the copy passed to CheckTask and the one kept in Run see
  // the same phase.
  std::shared_ptr<ForceUpdate::Phase> phase = std::make_shared<ForceUpdate::Phase>(ForceUpdate::Phase::GameServer);
  void Report(ForceUpdate::Phase p) const {
    auto target = phase;
    // The posted closure keeps the phase alive by itself. Without a current context the report is
    // dropped and the phase stays as it was.
    if (auto context = engine::MainContext::current()) context->post([target, p] { *target = p; });
  }
};

enum class ServiceAddress { Found, None, Unreadable };

ServiceAddress FindServiceAddress(std::string& address) {
  using namespace Core::Support;
  static const ConfigurationLookupTexts texts{
      "ForceUpdate: using configuration from '",
      std::nullopt,
      "",
      std::string("ForceUpdate: forceUpdateServiceUrl not found"),
      "ForceUpdate: configuration from '",
      "' is not valid JSON",
  };
  auto url_of = [](const engine::Json& section) {
    auto it = section.find("forceUpdateServiceUrl");
    return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // A section counts as a match only when it has a non-empty text URL, so url_of on the found
  // record below cannot come back empty. The address is written only for Found.
  auto found = ServiceConfiguration::FindSection([&](const engine::Json& s) { return !url_of(s).empty(); }, texts);
  if (found.outcome == ConfigurationLookup::Outcome::Unreadable) return ServiceAddress::Unreadable;
  if (found.outcome == ConfigurationLookup::Outcome::NotFound) return ServiceAddress::None;
  address = url_of(found.record);
  return ServiceAddress::Found;
}

engine::Instant ReadLastShowTime() {
  std::string text = engine::Prefs::get_string(ForceUpdate::LAST_SHOW_TIME_KEY);
  engine::log::info("ForceUpdate: lastShowTimeString = " + text);
  auto parsed = engine::parse_iso8601(text);
  // With no readable show time the last show lies at the start of the calendar, so an ordinary
  // cooldown such as 24 hours has long passed and the first offer is not held back.
  return parsed ? parsed->instant : engine::min_instant();
}

void StoreText(const char* key, const std::string& text) {
  engine::Prefs::set_string(key, text);
  engine::Prefs::save();
}

std::optional<ForceUpdate::ForceUpdateData> ReadLateResult(const std::string& version) {
  auto data = ForceUpdate::ForceUpdateData::FromJson(engine::Prefs::get_string(ForceUpdate::PERSISTED_DATA_KEY));
  // A result stored by another version is ignored, since its decision was made for that version
  // and may no longer apply after an update.
  if (!data || data->appVersion != version) return std::nullopt;
  return data;
}

engine::Task<bool> RemoteFlag() {
  // The outcome of the wait is not used: the value is read even after a failed or timed-out fetch,
  // and a missing one counts as off. "1", "true" and "TRUE" switch the check on; "yes" does not.
  co_await ForceUpdate::WaitForRemoteConfigReady();
  std::optional<std::string> value = QVPAnalytics::GetStringValue("enableForceUpdate");
  if (!value || value->empty()) co_return false;
  co_return *value == "1" || engine::ascii_lower(*value) == "true";
}

// The check: the status request, the remote flag when asked for, the cooldown rule. Ends with
// nothing when there is no answer or when the run has already given up (the answer is stored
// for the next launch then).
engine::Task<std::optional<ForceUpdate::ForceUpdateData>> CheckTask(std::string address, std::string version, Progress progress,
                                                                     engine::CancellationToken token) {
  progress.Report(ForceUpdate::Phase::GameServer);
  std::optional<ForceUpdateResponse> answer;
  try {
    answer = co_await ForceUpdateService::CheckForceUpdate(address, version);
  } catch (const std::exception& e) {
    engine::log::error(std::string("ForceUpdate exception: ") + e.what());
  }
  // A failed request ends here with nothing stored, so Run can still fall back on an earlier late
  // result.
  if (!answer) co_return std::nullopt;
  progress.Report(ForceUpdate::Phase::Zarp);
  // Only a segmented answer waits for remote configuration. That wait has its own TIMEOUT, which
  // starts after the server's reply, so it can outlast Run's budget.
  bool enabled = answer->applySegmentation ? co_await RemoteFlag() : true;
  // When the flag is off the requirement stays None, but the data is still returned, so Run
  // reports the response with the flag's value.
  UpdateRequirement requirement = UpdateRequirement::None;
  if (enabled) {
    try {
      requirement = ForceUpdate::DetermineUpdateType(answer->updateType, answer->cooldownHours, ReadLastShowTime(),
                                                     engine::CalendarClock::now());
    } catch (const std::exception& e) {
      // A cooldown that ends outside the calendar offers nothing rather than failing the start-up.
      engine::log::error(std::string("ForceUpdate exception: ") + e.what());
      co_return std::nullopt;
    }
  }
  progress.Report(ForceUpdate::Phase::Finished);
  ForceUpdate::ForceUpdateData data{version, requirement, answer->updateType, answer->cooldownHours,
                                    answer->applySegmentation, enabled};
  // Cancellation is looked at only here, once the decision is complete. It does not cut the work
  // short; it only sends the answer to the preferences instead of to Run, which has stopped
  // waiting.
  if (token.is_cancellation_requested()) {
    StoreText(ForceUpdate::PERSISTED_DATA_KEY, data.ToJson());
    co_return std::nullopt;
  }
  co_return data;
}

}  // namespace

std::string ForceUpdate::ForceUpdateData::ToJson() const {
  engine::OrderedJson j = engine::OrderedJson::object();
  j["appVersion"] = appVersion;
  // Enums are stored as their integer values, so renumbering UpdateRequirement would change the
  // meaning of results already saved.
  j["updateRequirement"] = static_cast<int>(updateRequirement);
  j["updateType"] = static_cast<int>(updateType);
  j["cooldownHours"] = cooldownHours;
  j["applySegmentation"] = applySegmentation;
  j["isForceUpdateEnabled"] = isForceUpdateEnabled;
  return engine::to_json_text(j);
}

// A missing key keeps its default, but a present key of the wrong type or range rejects the whole
// record, so a damaged result is never half used.
std::optional<ForceUpdate::ForceUpdateData> ForceUpdate::ForceUpdateData::FromJson(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto j = engine::parse_json(text);
  if (!j || !j->is_object()) return std::nullopt;
  ForceUpdateData d;
  auto requirement = [&](const char* key, UpdateRequirement& out) {
    if (!j->contains(key)) return true;
    const auto& v = (*j)[key];
    // The range is checked before the cast; a stored 3 rejects the record.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 2) return false;
    out = static_cast<UpdateRequirement>(v.get<int>());
    return true;
  };
  auto boolean = [&](const char* key, bool& out) {
    if (!j->contains(key)) return true;
    if (!(*j)[key].is_boolean()) return false;
    out = (*j)[key].get<bool>();
    return true;
  };
  if (j->contains("appVersion")) {
    if (!(*j)["appVersion"].is_string()) return std::nullopt;
    d.appVersion = (*j)["appVersion"].get<std::string>();
  }
  if (j->contains("cooldownHours")) {
    const auto& c = (*j)["cooldownHours"];
    // Compared as 64-bit before narrowing, so 3000000000 is rejected instead of wrapping to a
    // negative cooldown.
    if (!c.is_number_integer() || c.get<std::int64_t>() < INT32_MIN || c.get<std::int64_t>() > INT32_MAX) return std::nullopt;
    d.cooldownHours = static_cast<std::int32_t>(c.get<std::int64_t>());
  }
  if (!requirement("updateRequirement", d.updateRequirement) || !requirement("updateType", d.updateType) ||
      !boolean("applySegmentation", d.applySegmentation) || !boolean("isForceUpdateEnabled", d.isForceUpdateEnabled))
    return std::nullopt;
  return d;
}

UpdateRequirement ForceUpdate::DetermineUpdateType(UpdateRequirement updateType, std::int32_t cooldownHours,
                                                   engine::Instant lastShowTime, engine::Instant currentTime) {
  if (updateType != UpdateRequirement::Optional) return updateType;
  // The hours the calendar has left on either side of the last show, checked before converting
  // the cooldown to ticks (a cooldown of 2^31 hours does not fit them).
  const auto room_after = std::chrono::floor<std::chrono::hours>(engine::max_instant() - lastShowTime).count();
  // Both limits round towards zero to whole hours: 10.5 hours of room allows a cooldown of 10 but
  // not 11. With the last show at the earliest instant this limit is 0, so a cooldown of -1
  // throws.
  const auto room_before = std::chrono::ceil<std::chrono::hours>(engine::min_instant() - lastShowTime).count();
  if (cooldownHours > room_after || cooldownHours < room_before)
    throw std::out_of_range("The added or subtracted value results in an un-representable DateTime.");
  const engine::Instant end = lastShowTime + std::chrono::hours(cooldownHours);
  // The end itself counts as passed: after a show at 10:00 with a cooldown of 24 hours, 09:59 the
  // next day gives None and 10:00 gives Optional.
  return currentTime >= end ? UpdateRequirement::Optional : UpdateRequirement::None;
}

engine::Task<bool> ForceUpdate::WaitForRemoteConfigReady() {
  if (QVPAnalytics::IsRemoteFetchComplete()) co_return true;
  auto fetched = std::make_shared<engine::TaskCompletionSource<bool>>();
  // The handler is built before add returns its id, so it reads the id through this shared cell,
  // which also survives the coroutine when the event comes late.
  auto id = std::make_shared<std::uint64_t>(0);
  // One-shot: the handler removes itself, also when it comes after the wait has given up.
  *id = QVPAnalytics::OnRemoteFetchCompletedEvent.add([fetched, id](bool success) {
    QVPAnalytics::OnRemoteFetchCompletedEvent.remove(*id);
    fetched->try_set_result(success);
  });
  engine::Task<bool> flag = fetched->task();
  // The result is read only once the flag has completed; a fetch that completes unsuccessfully
  // gives false, the same as a time-out.
  if (co_await CompletesWithin(flag, TIMEOUT)) co_return flag.result();
  co_return false;
}

engine::Task<ForceUpdateContext> ForceUpdate::Run(std::optional<std::string> appVersion) {
  const std::string version = appVersion ? *appVersion : Core::ApplicationInfo::Version();
  std::string address;
  switch (FindServiceAddress(address)) {
    case ServiceAddress::Unreadable:
      // A broken configuration offers no update instead of failing the start-up.
      co_return ForceUpdateContext(UpdateRequirement::None, 0);
    case ServiceAddress::None:
      SendEvent("noGameServicesUrl");
      co_return ForceUpdateContext(UpdateRequirement::None, 0);
    case ServiceAddress::Found: break;
  }

  Progress progress;
  engine::CancellationTokenSource cancel;
  // The owner scope covers only the start of CheckTask, tying that task to the service and not the
  // rest of Run.
  engine::Task<std::optional<ForceUpdateData>> check = [&] {
    engine::OwnerScope own(&ServiceTasks());
    return CheckTask(address, version, progress, cancel.token());
  }();
  const bool in_time = co_await CompletesWithin(check, TIMEOUT);
  // The phase names the wait that used up the budget: the server request or the remote flag. A
  // check already in the Finished phase sends no time-out event.
  if (!in_time) {
    try {
      cancel.cancel();
    } catch (...) {
    }
    if (*progress.phase == Phase::GameServer) SendEvent("gameServerTimeout");
    else if (*progress.phase == Phase::Zarp) SendEvent("zarpTimeout");
  }

  std::optional<ForceUpdateData> answer;
  bool cached = false;
  // The stored result is the fallback for a time-out, a failed check and a check that ended in
  // time without an answer alike.
  if (check.is_succeeded() && check.result()) {
    answer = check.result();
  } else {
    answer = ReadLateResult(version);
    cached = answer.has_value();
  }
  // Must follow ReadLateResult, which reads the same key. A check still running can write its
  // answer after this point, and that one is left for the next launch.
  StoreText(PERSISTED_DATA_KEY, "");

  if (!answer) co_return ForceUpdateContext(UpdateRequirement::None, 0);
  // The cooldown restarts only when an update is actually offered, and a cached offer counts too.
  // A cached requirement is used as decided then, without testing the cooldown again.
  if (answer->updateRequirement != UpdateRequirement::None)
    StoreText(LAST_SHOW_TIME_KEY, engine::format_iso8601(engine::CalendarClock::now_local()));
  engine::BoxedMap params;
  params.set("updateRequirement", std::string(UpdateRequirementName(answer->updateRequirement)));
  params.set("updateType", std::string(UpdateRequirementName(answer->updateType)));
  params.set("cooldownHours", answer->cooldownHours);
  params.set("applySegmentation", answer->applySegmentation);
  params.set("enableForceUpdate", answer->isForceUpdateEnabled);
  params.set("cached", cached);
  SendEvent("forceUpdateResponse", params);
  co_return ForceUpdateContext(answer->updateRequirement, answer->cooldownHours);
}

}  // namespace Quillfen::GameServices
