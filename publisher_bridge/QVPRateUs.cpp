/*
 * Asks the player for a rating, either as a popup the game offers or from a button the player
 * pressed. Both paths first honour the service switch and then the internet connection, and log an
 * analytics event with the outcome. Popup ends in the native in-app review, while Button ends in
 * the store launcher or a no-connection dialog. The dialog references are static, which lets the
 * back key find and close what is open.
 */
#include "publisher_bridge/QVPRateUs.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/log.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPPopupMgr.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

std::string QVPRateUs::_iconFileExtenstion = "png";
engine::Ref<engine::Object> QVPRateUs::_rateUsCanvas;
engine::Ref<engine::Object> QVPRateUs::_notConnectedCanvas;

namespace {
bool rate_us_switched_off() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  // No services record counts as switched on; only a record whose rateUs is false turns the
  // feature off.
  return s && !s->rateUs;
}
}  // namespace

void QVPRateUs::LogPopUpEvent(const std::string& eventName, bool showrateus, bool noInternet, const std::string& response) {
  engine::log::info("QVPRateUs::LogPopUpEvent:eventName=" + eventName + " response=" + response);
  constexpr const char* type = "Wexmoor.QVPlugins.QVPAnalytics";
  // Analytics is found by name at run time, so this class has no link to it. A missing class or
  // method costs a warning and the event, and the rating flow goes on.
  if (!QVPTypeRegistry::HasType(type)) {
    engine::log::warning("CallAnalyticsByReflection:: could not find QVPAnalytics class");
    return;
  }
  const auto* fn = QVPTypeRegistry::FindStaticMethod(type, "LogEvent");
  if (!fn) {
    engine::log::warning("CallAnalyticsByReflection:: could not find method - LogEvent");
    return;
  }
  // The map carries the named values, but the call below passes its arguments by position, so
  // their order and boxed types are part of the contract with the registered method.
  engine::BoxedMap params;
  params.set("showrateus", engine::Boxed(showrateus));
  params.set("noInternet", engine::Boxed(noInternet));
  params.set("response", engine::Boxed(response));
  (*fn)({engine::Boxed(std::int64_t{7}), engine::Boxed(eventName), engine::Boxed(params), engine::Boxed(false), engine::Boxed(true)});
}

void QVPRateUs::Popup() {
  if (rate_us_switched_off()) return;
  engine::log::info("QVPRateUs::Popup");
  engine::log::info("QVPRateUs::ShouldSuggestRateUs:");
  // The connection is tested first, so an offline attempt does not reach the popup manager.
  // Offline logs showrateus=false, noInternet=true; a refusal by the manager logs false for both.
  if (!QVPCore::IsConnectedToTheInternet()) {
    LogPopUpEvent("rateUsPopup", false, true, "NA");
    engine::log::info("QVPRateUs::ShouldSuggestRateUs: not connected to the internet. will not show.");
    return;
  }
  if (!QVPPopupMgr::ShouldShow("RateUs")) {
    LogPopUpEvent("rateUsPopup", false, false, "NA");
    engine::log::info("QVPRateUs::ShouldSuggestRateUs: PopupMgr return false. will not show.");
    return;
  }
  engine::log::info("QVPRateUs::SuggestRateUs:");
  // Logged ahead of the platform check, so the event is also recorded where no native review can
  // follow.
  LogPopUpEvent("rateUsPopup", true, false, "NA");
  if (!QVPCore::IsNativePlatform()) return;
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
  // The cast gives null for a null core as well as for one without the internal interface, and
  // both end in the missing-manager branch.
  auto manager = internal ? internal->GetServiceManager() : nullptr;
  if (!manager) {
    engine::log::info("GoToRate:: could not find service manager");
    return;
  }
  engine::log::info("GoToRate:: show inapp review");
  NativeBridge::call(manager, "ShowInAppReview");
}

void QVPRateUs::GoToRate() {
  engine::log::info("QVPRateUs::GoToRate:");
  if (!QVPCore::IsNativePlatform()) return;
  if (!NativeBridge::find_class(kAppLauncher)) {
    engine::log::info("QVPRateUs:: Could not initiate appLauncher - class not found");
    return;
  }
  auto launcher = NativeBridge::new_object(kAppLauncher);
  if (!launcher) {
    engine::log::info("QVPRateUs:: Could not initiate appLauncher - class not found");
    return;
  }
  engine::log::info("QVPRateUs:: call appLauncher");
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
  // A missing activity does not stop the launch; the launcher is then called with null in that
  // position.
  NativeObjectRef activity = internal ? internal->GetCurrentActivity() : nullptr;
  NativeBridge::call(launcher, "OpenAppImpl", {"google", nullptr, nullptr, activity});
}

void QVPRateUs::InformNoInternet() {
  engine::log::info("QVPRateUs::InformNoInternet:");
  _notConnectedCanvas = engine::Resources::instantiate(kNotConnectedCanvas);
}

void QVPRateUs::Button() {
  if (rate_us_switched_off()) {
    engine::log::info("QVPRateUs::Button:");
    return;
  }
  if (QVPCore::IsConnectedToTheInternet()) {
    engine::log::info("QVPRateUs::GoToRateFromButton:");
    LogPopUpEvent("rateUsButton", true, false, "rate");
    GoToRate();
  } else {
    LogPopUpEvent("rateUsButton", false, true, "NA");
    InformNoInternet();
  }
}

void QVPRateUs::Later() { engine::log::info("QVPRateUs::Later:"); }

bool QVPRateUs::OnBackPressed() {
  bool handled = false;
  // The two dialogs are tested independently, so one key press can close both.
  if (engine::Object* dialog = _rateUsCanvas.get()) {
    Later();
    engine::destroy(dialog);
    _rateUsCanvas.reset();
    handled = true;
  }
  if (engine::Object* dialog = _notConnectedCanvas.get()) {
    engine::destroy(dialog);
    _notConnectedCanvas.reset();
    handled = true;
  }
  return handled;
}

void QVPRateUs::Reset() {
  _iconFileExtenstion = "png";
  _rateUsCanvas.reset();
  _notConnectedCanvas.reset();
}

}  // namespace Wexmoor::QVPlugins
