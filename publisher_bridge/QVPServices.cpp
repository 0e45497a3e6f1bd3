/*
 * Connects the game to several native publisher services: campaign videos, the promotion stand,
 * privacy and consent, and rating requests. Calls go out through service objects that are fetched
 * on first use and held in static state; answers come back as named messages to nested delegates,
 * which raise events or run stored actions. The campaign works with a player component in the
 * scene that registers itself when enabled, asks for the video's properties and reports clicks and
 * stops. The Reset methods bring the static state back to its start, so the next use looks the
 * native object up again.
 */
#include "publisher_bridge/QVPServices.h"

#include <filesystem>

#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"
#include "engine/support/text.h"
#include "publisher_bridge/IQVPCoreInternal.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"
#include "publisher_bridge/QVPPopupMgr.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPSupport.h"

namespace Wexmoor::QVPlugins {

using engine::native::NativeBridge;
using engine::native::NativeObjectRef;

// ---- native campaign ----------------------------------------------------------------------

bool QVPNativeCampaign::isShowingAllowed = false;
// Set by Show and kept for later native show requests, which name no location of their own;
// removing the registered player empties it.
std::string QVPNativeCampaign::_location;
engine::Ref<QVPNativeCampaignVideoPlayer> QVPNativeCampaign::_videoPlayer;
bool QVPNativeCampaign::_implMade = false;
NativeObjectRef QVPNativeCampaign::_impl;

NativeObjectRef QVPNativeCampaign::Service() {
  if (!_implMade) {
    // Unlike the promotion service further down, this fetch is tried once: a null result stays
    // null until Reset, and every later call logs the error.
    _implMade = true;
    if (QVPCore::IsNativePlatform()) {
      _impl = QVPCore::GetServiceJavaObject("getNativeCampaign");
      if (!_impl) engine::log::error("QVPNativeCampaign::AndroidImpl: failed to get native instance.");
    }
  }
  if (!_impl) engine::log::error("QVPNativeCampaign::Impl: failed to create native impl");
  return _impl;
}

bool QVPNativeCampaign::IsReady(std::string_view location) {
  auto s = Service();
  return s ? NativeBridge::call(s, "isReady", {std::string(location)}).as_bool().value_or(false) : false;
}

std::optional<std::string> QVPNativeCampaign::GetVideoProperties(std::string_view location) {
  auto s = Service();
  if (!s) return std::nullopt;
  auto v = NativeBridge::call(s, "getProperties", {std::string(location)});
  // An answer that is not text is treated like a missing service, and Play reads the empty result
  // as no video to show.
  if (const std::string* t = v.as_text()) return *t;
  return std::nullopt;
}

void QVPNativeCampaign::OnClicked(std::string_view location) {
  if (auto s = Service()) NativeBridge::call(s, "onClicked", {std::string(location)});
}

void QVPNativeCampaign::OnPlayerStopped(const std::string& videoId) {
  // Without an id the native side could not tell which video ended, so nothing is reported.
  if (videoId.empty()) return;
  engine::log::info("QVPNativeCampaign::OnHide: " + videoId);
  if (auto s = Service()) NativeBridge::call(s, "onHidden", {videoId});
}

bool QVPNativeCampaign::TryShow() {
  QVPNativeCampaignVideoPlayer* player = _videoPlayer.get();
  if (!player) {
    engine::log::warning("QVPNativeCampaign::Show: " + _location + " there is no video player for this location in the scene.");
    return false;
  }
  engine::log::info("QVPNativeCampaign::Show: " + _location + " will be played with the video player " + player->object().name());
  // The listener test comes first, which spares the native readiness call when nobody listens.
  // Readiness only decides whether the event is raised; Play is attempted either way and makes its
  // own checks.
  if (!OnWillShow.empty() && IsReady(_location)) OnWillShow.raise();
  player = _videoPlayer.get();  // a handler may have removed it
  if (!player) return false;
  const bool played = player->Play(false);
  if (!played) {
    engine::log::warning("QVPNativeCampaign::Show:videoPlayer " + player->object().name() + " returned false, so returning false.");
    return false;
  }
  // The shown report depends on a video id, but the return value does not: a video without an id
  // still counts as played.
  if (!player->VideoId().empty()) {
    engine::log::info("QVPNativeCampaign::OnShown: " + player->VideoId());
    if (auto s = Service()) NativeBridge::call(s, "onShown", {player->VideoId(), _location});
  }
  return true;
}

bool QVPNativeCampaign::Show(std::string_view location) {
  // Stays true even if this attempt fails, and that is what makes a later try possible.
  // Show("menu") may return false because no properties are there yet; a later native show request
  // then tries "menu" again.
  isShowingAllowed = true;
  _location = std::string(location);
  return TryShow();
}

void QVPNativeCampaign::StopPlayer() {
  // Callers must have checked that a player is registered, because the name is read from it
  // straight away.
  QVPNativeCampaignVideoPlayer* player = _videoPlayer.get();
  engine::log::info("QVPNativeCampaign::Hide: " + _location + " the video player " + player->object().name() + " will stop");
  // The event is for a video that is really running; stopping an idle player raises nothing.
  if (!OnWillHide.empty() && player->IsPlaying()) OnWillHide.raise();
  // Looked up again because a handler of OnWillHide may have removed the player.
  if ((player = _videoPlayer.get())) player->Stop();
}

bool QVPNativeCampaign::Hide() {
  // Cleared before the player check, so a Hide that returns false still blocks later native show
  // requests.
  isShowingAllowed = false;
  if (!_videoPlayer) {
    engine::log::warning("QVPNativeCampaign::Hide: " + _location + " there is no video player for this location in the scene.");
    return false;
  }
  StopPlayer();
  return true;
}

// The last player enabled wins, as there is one slot and no list of earlier players.
void QVPNativeCampaign::AddVideoPlayer(QVPNativeCampaignVideoPlayer* player) { _videoPlayer = player; }

void QVPNativeCampaign::RemoveVideoPlayer(QVPNativeCampaignVideoPlayer* player) {
  // A player may only remove itself. If A is enabled, then B, and A is destroyed afterwards, B
  // stays registered and the location is kept.
  if (_videoPlayer.get() != player) return;
  _videoPlayer.reset();
  _location.clear();
}

// Clears the game's listeners along with the service, so handlers have to be added again after a
// reset.
void QVPNativeCampaign::Reset() {
  OnWillShow.clear();
  OnWillHide.clear();
  isShowingAllowed = false;
  _location.clear();
  _videoPlayer.reset();
  _implMade = false;
  _impl.reset();
}

QVPNativeCampaign::NativeCampaignDelegate::NativeCampaignDelegate() {
  Receive("OnNativeCampaignIsReady", &NativeCampaignDelegate::OnNativeCampaignIsReady);
  Receive("OnNativeCampaignRequestShow", &NativeCampaignDelegate::OnNativeCampaignRequestShow);
  Receive("OnNativeCampaignRequestHide", &NativeCampaignDelegate::OnNativeCampaignRequestHide);
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignIsReady(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignIsReady");
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignRequestShow(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignRequestShow");
  // The native side can start a video only while the game allows it, that is after Show and before
  // Hide or the player being disabled.
  if (isShowingAllowed) TryShow();
}

void QVPNativeCampaign::NativeCampaignDelegate::OnNativeCampaignRequestHide(const std::optional<std::string>&) {
  engine::log::info("QVPNativeCampaign::Delegate OnNativeCampaignRequestHide");
  // Leaves isShowingAllowed as it was, in contrast to Hide, so the native side may hide a video
  // and later ask for it again.
  if (_videoPlayer) StopPlayer();
}

// ---- campaign video player ----------------------------------------------------------------

void QVPNativeCampaignVideoPlayer::awake() {
  // Either component may be absent; Show tests each one before use. The player begins hidden and
  // not clickable.
  image_ = object().get_component<engine::Image>();
  button_ = object().get_component<engine::Button>();
  Show(false);
}

void QVPNativeCampaignVideoPlayer::on_enable() { QVPNativeCampaign::AddVideoPlayer(this); }

// Withdraws the permission but not the registration, which lasts until on_destroy.
void QVPNativeCampaignVideoPlayer::on_disable() { QVPNativeCampaign::isShowingAllowed = false; }

void QVPNativeCampaignVideoPlayer::on_destroy() {
  // The subscription's lambda captures this, so it is released before the component goes away.
  click_.reset();
  QVPNativeCampaign::RemoveVideoPlayer(this);
}

void QVPNativeCampaignVideoPlayer::Show(bool shown) {
  // The flags record the wanted state even when the image or button does not exist.
  imageVisible_ = shown;
  buttonInteractable_ = shown;
  if (engine::Image* i = image_.get()) i->set_enabled(shown);
  if (engine::Button* b = button_.get()) b->set_interactable(shown);
}

bool QVPNativeCampaignVideoPlayer::Play(bool) {
  // The location comes from the campaign's shared state, so it has to be set before Play is
  // called, as QVPNativeCampaign::Show does. The bool argument has no effect.
  const std::string location = QVPNativeCampaign::Location();
  auto text = QVPNativeCampaign::GetVideoProperties(location);
  if (!text) return false;
  auto record = JsonUtilityWrapper::FromJson(*text);
  if (!record) return false;
  const std::string path = JsonUtilityWrapper::Text(record, "path");
  const bool local = JsonUtilityWrapper::Bool(record, "localFile");
  // The record picks the folder. With path "clips/a.mp4", localFile=true looks under the streaming
  // assets and false under the temporary cache.
  const auto base = local ? engine::Paths::streaming_assets_path() : engine::Paths::temporary_cache_path();
  // The path comes from the native record, so it is resolved against the chosen folder, and a path
  // leading out of it gives no result and ends the attempt.
  auto full = engine::confine_path(base, path);
  if (!full) {
    engine::log::error("QVPNativeCampaignVideoPlayer::Play: refusing the video path \"" + path + "\": it leaves " +
                       (local ? "the streaming-assets folder" : "the temporary cache folder"));
    return false;
  }
  std::error_code ec;
  // With the error code overload a failed file lookup does not throw; it returns false and is
  // handled like a missing file.
  if (!std::filesystem::is_regular_file(*full, ec)) {
    engine::log::warning("QVPNativeCampaignVideoPlayer::Play: there is no video file at " + full->string());
    return false;
  }
  // State changes start only after the checks above have passed, so a refused Play leaves the id,
  // path and playing flag of an earlier video untouched.
  videoId_ = JsonUtilityWrapper::Text(record, "videoId");
  videoPath_ = *full;
  looping_ = true;
  playing_ = true;
  // Prepared at once: the file is there and nothing decodes it headless.
  Show(true);
  clickListener_ = true;
  // A second Play without a Stop keeps the existing subscription; adding another would report one
  // click twice.
  if (engine::Button* b = button_.get(); b && !click_.active()) click_ = b->on_click().subscribe([this] { Click(); });
  return true;
}

void QVPNativeCampaignVideoPlayer::Stop() {
  Show(false);
  clickListener_ = false;
  click_.reset();
  // The old value is saved and the flag cleared before the report, so a repeated Stop, or one
  // reached from within the report, does not announce the same video again.
  const bool was_playing = playing_;
  playing_ = false;
  if (was_playing) QVPNativeCampaign::OnPlayerStopped(videoId_);
}

void QVPNativeCampaignVideoPlayer::Click() {
  // The location is read at the moment of the click, not when the video started.
  if (clickListener_) QVPNativeCampaign::OnClicked(QVPNativeCampaign::Location());
}

// ---- promotion ----------------------------------------------------------------------------

std::function<void()> QVPPromotion::_onContinueAction;
bool QVPPromotion::_implMade = false;
bool QVPPromotion::_hasImpl = false;
NativeObjectRef QVPPromotion::_impl;

bool QVPPromotion::HasImpl() {
  if (!_implMade) {
    _implMade = true;
    // The platform decides this, not the service object: HasImpl can be true while Service still
    // returns null.
    _hasImpl = QVPCore::IsNativePlatform();
  }
  if (!_hasImpl) engine::log::error("QVPPromotion::Impl: failed to create native impl");
  return _hasImpl;
}

NativeObjectRef QVPPromotion::Service() {
  if (!HasImpl()) return nullptr;
  if (!_impl) {
    _impl = QVPCore::GetServiceJavaObject("getPromotion");
    if (!_impl) engine::log::error("QVPPromotion::AndroidImpl: failed to get promotion native instance.");
  }
  return _impl;
}

bool QVPPromotion::ShowStand(std::string_view location, std::function<void()> onContinueAction) {
  QVPLogger::Log("QVPPromotion::ShowStand:location=" + std::string(location));
  // An action left from an earlier stand is overwritten here without being run.
  _onContinueAction = std::move(onContinueAction);
  if (!HasImpl()) return false;
  auto s = Service();
  // Only a boolean true counts as shown. The action then stays stored for OnPromotionClosed; a
  // missing service, another type or false falls through and runs it now.
  if (s && NativeBridge::call(s, "showStand", {std::string(location)}).as_bool().value_or(false)) return true;
  auto action = std::move(_onContinueAction);
  _onContinueAction = nullptr;
  if (action) action();
  return false;
}

bool QVPPromotion::IsReady() {
  auto s = Service();
  return s ? NativeBridge::call(s, "isStandReady").as_bool().value_or(false) : false;
}

void QVPPromotion::Reset() {
  ReadyEvent.clear();
  _onContinueAction = nullptr;
  _implMade = false;
  _hasImpl = false;
  _impl.reset();
}

QVPPromotion::PromotionDelegate::PromotionDelegate() {
  Receive("OnPromotionLoaded", &PromotionDelegate::OnPromotionLoaded);
  Receive("OnPromotionClosed", &PromotionDelegate::OnPromotionClosed);
}

void QVPPromotion::PromotionDelegate::OnPromotionLoaded(const std::optional<std::string>& message) {
  // The null test has to come before the dereference. No text means no record, and Bool is then
  // asked without one.
  auto record = message && !message->empty() ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  ReadyEvent.raise(JsonUtilityWrapper::Bool(record, "loaded"));
}

void QVPPromotion::PromotionDelegate::OnPromotionClosed(const std::optional<std::string>&) {
  engine::log::info("PromotionDelegate::OnPromotionClosed");
  // The stand's continuation runs once, even if the native side reports the close twice.
  auto action = std::move(_onContinueAction);
  // Cleared explicitly since a moved-from std::function need not be empty, and before the call so
  // that the action can open another stand with its own continuation.
  _onContinueAction = nullptr;
  if (action) action();
}

// ---- privacy ------------------------------------------------------------------------------

const char* ConsentTypeName(ConsentType type) {
  switch (type) {
    case ConsentType::UA: return "UA";
    case ConsentType::NPA: return "NPA";
    case ConsentType::PA: return "PA";
    case ConsentType::NE: return "NE";
    case ConsentType::UNKNOWN: return "UNKNOWN";
  }
  // Reached for a value outside the enumerators, such as one cast from an integer.
  return "UNKNOWN";
}

std::function<void()> QVPPrivacySettings::_onPrivacySettingsClosedAction;
bool QVPPrivacySettings::_implMade = false;
QVPPrivacySettings::ImplKind QVPPrivacySettings::_kind = QVPPrivacySettings::ImplKind::None;
NativeObjectRef QVPPrivacySettings::_impl;

// Resolves the service once into one of three kinds. Empty means the service was left out on
// purpose and stays quiet, Native means the platform has one, and None means neither, which logs
// an error on every call.
QVPPrivacySettings::ImplKind QVPPrivacySettings::Kind() {
  if (!_implMade) {
    _implMade = true;
    const QVPIncludedServices* s = QVPCore::IncludedServices();
    if (s && !s->privacySettings) {
      _kind = ImplKind::Empty;
    } else if (QVPCore::IsNativePlatform()) {
      _kind = ImplKind::Native;
      // The kind stays Native even if this returns null, so users of _impl must test it as well as
      // the kind. The fetch is not repeated until Reset.
      _impl = QVPCore::GetServiceJavaObject("getPrivacySettings");
      if (!_impl) engine::log::error("QVPPrivacySettings::AndroidImpl: failed to get privacy settings native instance.");
    }
  }
  if (_kind == ImplKind::None) engine::log::error("QVPPrivacySettings::Impl: failed to create native impl");
  return _kind;
}

void QVPPrivacySettings::ShowPrivacySettings(std::function<void()> onClosed) {
  // Stored before the native call so that it is in place by the time the close message arrives.
  _onPrivacySettingsClosedAction = std::move(onClosed);
  if (Kind() == ImplKind::Native && _impl) NativeBridge::call(_impl, "showPrivacySettings");
}

ConsentType QVPPrivacySettings::CustomConsentGetConsent() {
  ImplKind kind = Kind();
  if (kind != ImplKind::Native) return ConsentType::UNKNOWN;
  // Two different gaps give two answers: without a native implementation the consent is UNKNOWN,
  // while a native platform whose service object is missing reports NE.
  if (!_impl) return ConsentType::NE;
  auto v = NativeBridge::call(_impl, "getConsentStr");
  const std::string* text = v.as_text();
  if (!text) return ConsentType::UNKNOWN;
  // Makes the comparison independent of case: "NPA" and "npa" both give ConsentType::NPA. Text
  // outside the four codes ends as UNKNOWN.
  const std::string lower = engine::ascii_lower(*text);
  if (lower == "pa") return ConsentType::PA;
  if (lower == "npa") return ConsentType::NPA;
  if (lower == "ua") return ConsentType::UA;
  if (lower == "ne") return ConsentType::NE;
  return ConsentType::UNKNOWN;
}

void QVPPrivacySettings::NotifyRemoteConsentModeReady(ConsentFormType type) {
  // Nothing is stored for later, so a listener added after this message does not hear of it.
  if (OnRemoteConsentModeReadyEvent.empty()) {
    engine::log::info("QVPPrivacySettings::OnRemoteConsentModeReadyEvent fired but no one is registered to it.");
    return;
  }
  OnRemoteConsentModeReadyEvent.raise(type);
}

void QVPPrivacySettings::Reset() {
  OnRemoteConsentModeReadyEvent.clear();
  OnForgetMeEvent.clear();
  _onConsentProcessDoneEvent.clear();
  _onConsentUpdateEvent.clear();
  _onPrivacySettingsClosedAction = nullptr;
  _implMade = false;
  // Has to go back together with _implMade, because Kind assigns nothing when no case applies and
  // would otherwise return the old kind.
  _kind = ImplKind::None;
  _impl.reset();
}

QVPPrivacySettings::PrivacySettingsDelegate::PrivacySettingsDelegate() {
  Receive("OnPrivacySettingsPopUpClosed", &PrivacySettingsDelegate::OnPrivacySettingsPopUpClosed);
  Receive("OnRemoteConsentModeReady", &PrivacySettingsDelegate::OnRemoteConsentModeReady);
  Receive("OnConsentUpdate", &PrivacySettingsDelegate::OnConsentUpdate);
  Receive("OnConsentProcessDone", &PrivacySettingsDelegate::OnConsentProcessDone);
  Receive("OnForgetMe", &PrivacySettingsDelegate::OnForgetMe);
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnPrivacySettingsPopUpClosed(const std::optional<std::string>&) {
  engine::log::info(std::string("OnPrivacySettingsPopUpClosed ") + (_onPrivacySettingsClosedAction ? "NOT null" : "null"));
  // Works on a copy, so the action may call ShowPrivacySettings and replace the slot while it
  // runs. The slot is not cleared: a second close message runs the stored action again.
  if (auto action = _onPrivacySettingsClosedAction) action();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnRemoteConsentModeReady(const std::optional<std::string>& message) {
  engine::log::info("QVPPrivacySettings::OnRemoteConsentModeReady jsonMessage: " + message.value_or(""));
  auto record = message && !message->empty() ? JsonUtilityWrapper::FromJson(*message) : std::nullopt;
  const std::string type = JsonUtilityWrapper::Text(record, "consentFormType");
  // NONE covers a missing record and unlisted text. The match is exact, so "ANY" gives ANY but
  // "any" gives NONE.
  ConsentFormType parsed = ConsentFormType::NONE;
  if (type == "ANY") parsed = ConsentFormType::ANY;
  else if (type == "NO_PURCHASE") parsed = ConsentFormType::NO_PURCHASE;
  NotifyRemoteConsentModeReady(parsed);
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnConsentUpdate(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnConsentUpdate");
  _onConsentUpdateEvent.raise();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnConsentProcessDone(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnConsentProcessDone");
  _onConsentProcessDoneEvent.raise();
}

void QVPPrivacySettings::PrivacySettingsDelegate::OnForgetMe(const std::optional<std::string>&) {
  engine::log::info("PrivacySettingsDelegate::OnForgetMe");
  if (OnForgetMeEvent.empty()) {
    engine::log::info("QVPPrivacySettings::OnForgetMe fired but no one is registered to it.");
    return;
  }
  OnForgetMeEvent.raise();
}

// ---- rate-us ------------------------------------------------------------------------------

std::string QVPRateUs::_iconFileExtenstion = "png";
engine::Ref<engine::Object> QVPRateUs::_rateUsCanvas;
engine::Ref<engine::Object> QVPRateUs::_notConnectedCanvas;

namespace {
bool rate_us_switched_off() {
  const QVPIncludedServices* s = QVPCore::IncludedServices();
  // Needs a services record to switch the feature off; without one, rating requests go ahead.
  return s && !s->rateUs;
}
}  // namespace

void QVPRateUs::LogPopUpEvent(const std::string& eventName, bool showrateus, bool noInternet, const std::string& response) {
  engine::log::info("QVPRateUs::LogPopUpEvent:eventName=" + eventName + " response=" + response);
  constexpr const char* type = "Wexmoor.QVPlugins.QVPAnalytics";
  // Lookup by type and method name keeps analytics optional: if either is not registered, the
  // event is dropped with a warning and the caller carries on.
  if (!QVPTypeRegistry::HasType(type)) {
    engine::log::warning("CallAnalyticsByReflection:: could not find QVPAnalytics class");
    return;
  }
  const auto* fn = QVPTypeRegistry::FindStaticMethod(type, "LogEvent");
  if (!fn) {
    engine::log::warning("CallAnalyticsByReflection:: could not find method - LogEvent");
    return;
  }
  engine::BoxedMap params;
  params.set("showrateus", engine::Boxed(showrateus));
  params.set("noInternet", engine::Boxed(noInternet));
  params.set("response", engine::Boxed(response));
  (*fn)({engine::Boxed(std::int64_t{7}), engine::Boxed(eventName), engine::Boxed(params), engine::Boxed(false), engine::Boxed(true)});
}

void QVPRateUs::Popup() {
  // A switched-off service leaves before any analytics event, so such attempts are not counted as
  // refusals.
  if (rate_us_switched_off()) return;
  engine::log::info("QVPRateUs::Popup");
  engine::log::info("QVPRateUs::ShouldSuggestRateUs:");
  if (!QVPCore::IsConnectedToTheInternet()) {
    LogPopUpEvent("rateUsPopup", false, true, "NA");
    engine::log::info("QVPRateUs::ShouldSuggestRateUs: not connected to the internet. will not show.");
    return;
  }
  // Asked only when online. A refusal is told apart from being offline by noInternet=false in the
  // event.
  if (!QVPPopupMgr::ShouldShow("RateUs")) {
    LogPopUpEvent("rateUsPopup", false, false, "NA");
    engine::log::info("QVPRateUs::ShouldSuggestRateUs: PopupMgr return false. will not show.");
    return;
  }
  engine::log::info("QVPRateUs::SuggestRateUs:");
  LogPopUpEvent("rateUsPopup", true, false, "NA");
  if (!QVPCore::IsNativePlatform()) return;
  // A core without the internal interface gives null here, which leads to the same early return as
  // a missing service manager.
  auto* internal = dynamic_cast<IQVPCoreInternal*>(QVPCore::Impl());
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
  // The class is looked up before an object is built from it; the later null test covers a
  // construction that fails although the class exists.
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
  NativeObjectRef activity = internal ? internal->GetCurrentActivity() : nullptr;
  NativeBridge::call(launcher, "OpenAppImpl", {"google", nullptr, nullptr, activity});
}

void QVPRateUs::InformNoInternet() {
  engine::log::info("QVPRateUs::InformNoInternet:");
  // The reference is kept so that OnBackPressed can close this dialog.
  _notConnectedCanvas = engine::Resources::instantiate(kNotConnectedCanvas);
}

void QVPRateUs::Button() {
  if (rate_us_switched_off()) {
    engine::log::info("QVPRateUs::Button:");
    return;
  }
  if (QVPCore::IsConnectedToTheInternet()) {
    engine::log::info("QVPRateUs::GoToRateFromButton:");
    // The event records the press and not the result, since it is sent before GoToRate, which can
    // still give up.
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
  if (engine::Object* dialog = _rateUsCanvas.get()) {
    // Going back from the rating dialog counts as choosing later, so that choice is made before
    // the dialog is destroyed.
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
  // Drops the references without destroying the dialogs, unlike OnBackPressed.
  _rateUsCanvas.reset();
  _notConnectedCanvas.reset();
}

// ---- rate-us dialog -----------------------------------------------------------------------

void QVPRateUsCanvas::Init(std::function<void()> goToStoreAction, std::function<void()> neverAction,
                           std::function<void()> laterAction, std::function<void()> closeAction, std::string_view iconExtension) {
  goToStore_ = std::move(goToStoreAction);
  never_ = std::move(neverAction);
  later_ = std::move(laterAction);
  close_ = std::move(closeAction);
  // The icon file's bytes go into the child image "GameIconImage" as its texture (nothing
  // decodes them headless); the title into the child text "TitleText".
  const std::string icon_name = "game_icon." + std::string(iconExtension);
  // The extension is given without a dot: "png" makes "game_icon.png", read from the qvp/rateus
  // folder of the streaming assets.
  auto bytes = QVPUtils::ReadDataFromStreamingAssets("qvp/rateus/" + icon_name);
  if (engine::Object* icon = object().find_child("GameIconImage"); icon && bytes) {
    if (auto* image = icon->get_component<engine::Image>()) {
      auto texture = std::make_shared<engine::Texture>();
      texture->name = icon_name;
      // The bytes are moved, not copied, so they are not available after this line. The sprite
      // then holds the texture and the image receives the sprite.
      texture->pixels = std::move(*bytes);
      auto sprite = std::make_shared<engine::Sprite>();
      sprite->name = icon_name;
      sprite->texture = std::move(texture);
      image->set_sprite(std::move(sprite));
    }
  }
  if (engine::Object* title = object().find_child("TitleText"))
    if (auto* text = title->get_component<engine::Text>()) text->set_text("Enjoying " + std::string(kProductName) + "?");
}

void QVPRateUsCanvas::start() { engine::log::info("QVPRateUsCanvas::Start: screen orientation is Portrait"); }

void QVPRateUsCanvas::OnClickGoToStore() {
  engine::log::info("QVPRateUsCanvas::OnClickGoToStore");
  // An action that was not set is skipped, and the dialog closes regardless.
  if (goToStore_) goToStore_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickNever() {
  engine::log::info("QVPRateUsCanvas::OnClickNever");
  if (never_) never_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickLater() {
  engine::log::info("QVPRateUsCanvas::OnClickLater");
  if (later_) later_();
  OnClickClose();
}

void QVPRateUsCanvas::OnClickClose() {
  engine::log::info("QVPRateUsCanvas::OnClickClose");
  // Every button ends here, so close_ also runs after a store, never or later choice. The destroy
  // follows it because the callback is a member of this component.
  if (close_) close_();
  engine::destroy(&object());
}

}  // namespace Wexmoor::QVPlugins
