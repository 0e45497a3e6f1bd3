/*
 * Records the current mission and reports its start and completion. Both reports rebuild one
 * shared parameter map, mission name first, and hand it to QVPGameProgression; custom events go
 * straight to QVPAnalytics.
 */
#include "publisher_bridge/QVPManager.h"

#include <stdexcept>

#include "publisher_bridge/QVPAnalytics.h"

using namespace Wexmoor::QVPlugins;

namespace QVPAnalyticsNamespace {

int QVPAnalyticsCore::missionID = 0;
std::optional<std::string> QVPAnalyticsCore::missionName;
engine::BoxedMap QVPAnalyticsCore::firebaseParameters;

namespace {
// Throws on a repeated key instead of overwriting. As callers set missionName first, extras that
// also hold missionName throw, and no event is sent.
void add_all(engine::BoxedMap& target, const engine::BoxedMap* extra) {
  if (!extra) return;
  for (const auto& [key, value] : *extra) {
    if (target.contains(key)) throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
    target.set(key, value);
  }
}
}  // namespace

void QVPAnalyticsCore::MissionStarted(int id, std::string name, std::optional<std::string>, std::string,
                                      const engine::BoxedMap* additionalParams) {
  missionID = id;
  // Copied here because name is moved from two lines further down.
  missionName = name;
  firebaseParameters.clear();
  firebaseParameters.set("missionName", engine::Boxed(std::move(name)));
  add_all(firebaseParameters, additionalParams);
  QVPGameProgression::FirebaseEvents::MissionStarted(id, &firebaseParameters);
}

void QVPAnalyticsCore::MissionComplete(const engine::BoxedMap* additionalParams) {
  firebaseParameters.clear();
  // The name comes from the last MissionStarted; with none since Reset(), the key is sent with a
  // null value.
  firebaseParameters.set("missionName", missionName ? engine::Boxed(*missionName) : engine::Boxed());
  add_all(firebaseParameters, additionalParams);
  QVPGameProgression::FirebaseEvents::MissionComplete(&firebaseParameters);
}

void QVPAnalyticsCore::SendCustomEvent(std::string_view eventName, const engine::BoxedMap* eventParams) {
  QVPAnalytics::LogEvent(4, eventName, eventParams, false, false);
}

void QVPAnalyticsCore::Reset() {
  missionID = 0;
  missionName.reset();
  firebaseParameters.clear();
}

}  // namespace QVPAnalyticsNamespace
