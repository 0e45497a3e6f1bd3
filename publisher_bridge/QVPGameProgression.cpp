/*
 * Tracks the current level and mission and reports mission starts and completions. Analytics calls
 * go through a name lookup, while a completion also goes to QVPAppsFlyer directly and to the
 * native side through Impl(). MissionStarted has to come before MissionComplete, because it stores
 * the id that completion later sends. Both add entries to the caller's map when one is given.
 */
#include "publisher_bridge/QVPAnalytics.h"

#include <stdexcept>

#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPAppsFlyer.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::Boxed;
using engine::BoxedList;
using engine::BoxedMap;

int QVPGameProgression::currentLevel = 0;
std::string QVPGameProgression::currentMissionId;
std::string QVPGameProgression::currentMissionIdNewApi;
BoxedMap QVPGameProgression::miniMissionParams;
std::unique_ptr<IQVPGameProgression> QVPGameProgression::_impl;
bool QVPGameProgression::_implMade = false;

// Called by name from QVPCore::Setup. Until then currentLevel is 0, the same value used when no
// level has been saved.
void QVPGameProgression::InternalInit() { currentLevel = engine::Prefs::get_int(kLevelPref, 0); }

IQVPGameProgression* QVPGameProgression::Impl() {
  // The flag is set even where no implementation is made, so off the phone a null result is a
  // settled answer and callers must check for it.
  if (!_implMade) {
    _implMade = true;
    if (QVPCore::IsNativePlatform()) _impl = std::make_unique<QVPGameProgressionAndroidImpl>();
  }
  return _impl.get();
}

void QVPGameProgression::Reset() {
  currentLevel = 0;
  currentMissionId.clear();
  currentMissionIdNewApi.clear();
  miniMissionParams.clear();
  _impl.reset();
  _implMade = false;
}

namespace {
constexpr const char* kAnalyticsType = "Wexmoor.QVPlugins.QVPAnalytics";

// The analytics wrapper is reached by name, so the progression works without it.
bool call_analytics(const char* method, const BoxedList& args) {
  // False means the type or the method is not registered. The callers here ignore it, so the rest
  // of the reporting goes on.
  if (!QVPTypeRegistry::HasType(kAnalyticsType)) {
    engine::log::warning("CallAnalyticsByReflection:: could not find QVPAnalytics class");
    return false;
  }
  const auto* fn = QVPTypeRegistry::FindStaticMethod(kAnalyticsType, method);
  if (!fn) {
    engine::log::warning(std::string("CallAnalyticsByReflection:: could not find method - ") + method);
    return false;
  }
  (*fn)(args);
  return true;
}

// The outer braces build the argument list and the inner list is its single argument, so
// RemoveExtras receives one list of four keys.
BoxedList mission_extras() { return {Boxed(BoxedList{"missionID", "missionName", "missionType", "missionStartedType"})}; }

void set_online(BoxedMap& params) { params.set("online", Boxed(QVPCore::IsConnectedToTheInternet() ? 1 : 0)); }
}  // namespace

void QVPGameProgression::FirebaseEvents::MissionStarted(int missionID, BoxedMap* additionalParams) {
  engine::log::info("QVPGameProgression::FirebaseEvents:MissionStarted: missionID=" + std::to_string(missionID));
  BoxedMap local;
  // Additions below reach the caller's map when one is passed, and otherwise go into a throwaway.
  BoxedMap& params = additionalParams ? *additionalParams : local;
  set_online(params);
  currentMissionIdNewApi = std::to_string(missionID);

  // Old mission keys go first; reversing this with AddExtras would remove the missionID just
  // added.
  call_analytics("RemoveExtras", mission_extras());
  BoxedMap extra;
  extra.set("missionID", Boxed(missionID));
  call_analytics("AddExtras", {Boxed(extra)});
  // The copy keeps isTutorial out of the caller's map, which gains only online.
  BoxedMap event = params;
  event.set("isTutorial", Boxed(false));
  call_analytics("LogEvent", {Boxed(std::int64_t{4}), Boxed("missionStarted"), Boxed(event), Boxed(false), Boxed(false)});

  BoxedMap property;
  // The id goes out as text: mission 12 gives userLevel the string "12".
  property.set("userLevel", Boxed(currentMissionIdNewApi));
  call_analytics("SetUserProperties", {Boxed(QVPJson::Serialize(Boxed(property)))});
}

void QVPGameProgression::FirebaseEvents::MissionComplete(BoxedMap* additionalParams) {
  engine::log::info("QVPGameProgression::FirebaseEvents:MissionComplete:");
  BoxedMap local;
  BoxedMap& params = additionalParams ? *additionalParams : local;
  set_online(params);

  // Because level and caller are then written into the caller's map, passing the same map to a
  // second completion throws here. By that point online has already been set.
  if (params.contains("level") || params.contains("caller"))
    throw std::invalid_argument("An item with the same key has already been added.");
  params.set("level", Boxed(currentLevel));
  params.set("caller", Boxed("firebase"));
  QVPAppsFlyer::LogEvent("levelComplete", &params);

  call_analytics("LogEvent", {Boxed(std::int64_t{4}), Boxed("missionCompleted"), Boxed(params), Boxed(false), Boxed(false)});
  call_analytics("RemoveExtras", mission_extras());

  // Sends the id kept by the last MissionStarted, or an empty string if none has run since Reset.
  if (IQVPGameProgression* impl = Impl()) impl->CoreSetMissionCompletedId(currentMissionIdNewApi);
}

}  // namespace Wexmoor::QVPlugins
