/*
 * Asks the game server whether the running version needs an update and turns the reply into an
 * optional answer. CheckForceUpdate builds the address, awaits the GET and hands the body of a 200
 * reply to ReadReply, which parses the JSON and converts the update type. Parse errors travel as
 * exceptions up to ReadReply and end there as an empty result; other outcomes of the request are
 * reported as analytics events. No state is kept between calls.
 */
#include "game_services/ForceUpdateService.h"

#include <limits>
#include <stdexcept>

#include "engine/support/boxed.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "engine/support/uri.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/net/Network.h"
#include "publisher_bridge/QVPAnalytics.h"

namespace Quillfen::GameServices::Internal::ForceUpdate {

using Core::Support::HttpRequest;
using Core::Support::Method;
using Core::Support::Network;
using Wexmoor::QVPlugins::QVPAnalytics;
namespace R = Core::Response;

namespace {

// A missing or null field keeps its default, while a field of the wrong type throws, so a
// malformed reply is rejected whole instead of being half used.
ForceUpdateService::ForceUpdateResponseInternal ReadInternal(const std::string& body) {
  engine::Json json = engine::Json::parse(body);  // throws on a text that is not JSON
  if (!json.is_object()) throw std::invalid_argument("the reply is not a JSON object");
  ForceUpdateService::ForceUpdateResponseInternal r;
  if (json.contains("useSegmentation") && !json["useSegmentation"].is_null()) {
    if (!json["useSegmentation"].is_boolean()) throw std::invalid_argument("useSegmentation is not a boolean");
    r.useSegmentation = json["useSegmentation"].get<bool>();
  }
  if (json.contains("updateType") && !json["updateType"].is_null()) {
    if (!json["updateType"].is_string()) throw std::invalid_argument("updateType is not a text");
    r.updateType = json["updateType"].get<std::string>();
  }
  if (json.contains("cooldownHours") && !json["cooldownHours"].is_null()) {
    const auto& c = json["cooldownHours"];
    if (!c.is_number_integer()) throw std::invalid_argument("cooldownHours is not an integer");
    // An unsigned value is compared as unsigned, because a huge one read as signed could turn
    // negative and slip past the upper limit. 72 passes, 2147483648 is refused, and negative
    // values down to the 32-bit minimum are accepted.
    if (c.is_number_unsigned() ? c.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                               : (c.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                  c.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()))
      throw std::invalid_argument("cooldownHours is out of range");
    r.cooldownHours = static_cast<std::int32_t>(c.get<std::int64_t>());
  }
  return r;
}

// "response" carries the body when the server answered with another status than 200, and the error
// text when the request failed.
void SendInvalidResponse(const std::string& address, const std::string& response, std::int64_t code) {
  engine::BoxedMap params;
  params.set("request", address);
  params.set("response", response);
  params.set("responseCode", code);
  QVPAnalytics::LogEvent("invalidForceUpdateResponse", &params, false, false);
}

}  // namespace

std::string ForceUpdateService::StatusAddress(const std::string& serviceUrl, const std::string& appVersion) {
  // All trailing slashes go, so "base//" gives "base/v1/update/status"; the empty test keeps
  // back() from being called on an empty string.
  std::string base = serviceUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1/update/status?bundleId=" + engine::uri_escape_data_string(Core::ApplicationInfo::PackageId()) +
         "&version=" + engine::uri_escape_data_string(appVersion) + "&store=" + Store;
}

UpdateRequirement ForceUpdateService::ParseUpdateType(const std::string& updateType) {
  if (updateType.empty()) {
    engine::log::error("ForceUpdate: invalid updateType");
    throw std::invalid_argument("The update type is empty.");
  }
  // Only letter case is evened out: "Mandatory" matches, but " none" with its leading space is
  // unrecognized.
  std::string lower = engine::ascii_lower(updateType);
  if (lower == "none") return UpdateRequirement::None;
  if (lower == "optional") return UpdateRequirement::Optional;
  if (lower == "mandatory") return UpdateRequirement::Mandatory;
  engine::log::error("ForceUpdate: unrecognized update type " + updateType);
  throw std::invalid_argument("Requested value '" + updateType + "' was not found.");
}

std::optional<ForceUpdateResponse> ForceUpdateService::ReadReply(const std::string& body) {
  try {
    ForceUpdateResponseInternal r = ReadInternal(body);
    // A missing, null or empty type leaves here, before ParseUpdateType could throw on it, and
    // without a log line.
    if (r.updateType.empty()) return std::nullopt;
    // Logged before the type is converted, so an unrecognized type still appears together with the
    // other fields.
    engine::log::info(std::string("ForceUpdate: segmentation=") + (r.useSegmentation ? "True" : "False") +
                      "; updateType=" + r.updateType + "; cooldown=" + std::to_string(r.cooldownHours));
    return ForceUpdateResponse{r.useSegmentation, ParseUpdateType(r.updateType), r.cooldownHours};
  } catch (const std::exception& e) {
    engine::log::error(std::string("ForceUpdate exception: ") + e.what());
    return std::nullopt;
  }
}

engine::Task<std::optional<ForceUpdateResponse>> ForceUpdateService::CheckForceUpdate(std::string serviceUrl,
                                                                                      std::string appVersion) {
  const std::string address = StatusAddress(serviceUrl, appVersion);
  R::ResponsePtr<std::string> result = co_await Network::RequestString(HttpRequest(Method::Get, address));
  if (const auto* success = R::AsSuccess(result)) {
    // Success of the request is not enough: a 204, for example, goes on to the event below.
    if (success->HttpStatusCode == 200) co_return ReadReply(success->Data);
    SendInvalidResponse(address, success->Data, success->HttpStatusCode);
    co_return std::nullopt;
  }
  if (const auto* failure = R::AsFailure(result)) {
    SendInvalidResponse(address, failure->Error, failure->HttpStatusCode);
    co_return std::nullopt;
  }
  // With neither a success nor a failure object there is no status or text to report, only the
  // address.
  engine::BoxedMap params;
  params.set("request", address);
  QVPAnalytics::LogEvent("failedToSendRequest", &params, false, false);
  co_return std::nullopt;
}

}  // namespace Quillfen::GameServices::Internal::ForceUpdate
