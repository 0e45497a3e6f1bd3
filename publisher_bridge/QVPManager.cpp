/*
 * Gives the game one object for ads, the native campaign, rating, privacy and connection checks,
 * passing its calls to the static service classes. awake keeps a single instance, subscribes to
 * the services' events and only then starts QVPCore; on_destroy drops those subscriptions. In the
 * other direction, handlers raise the manager's own events for the game or resize the banner
 * backdrop. Rewarded video and interstitial callbacks are wrapped so that each request is answered
 * at most once.
 */
#include "publisher_bridge/QVPManager.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/support/format.h"
#include "engine/support/log.h"
#include "publisher_bridge/QVPAds.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPReceiver.h"
#include "publisher_bridge/QVPServices.h"
#include "publisher_bridge/QVPSupport.h"

using namespace Wexmoor::QVPlugins;

engine::Ref<QVPManager> QVPManager::Instance;

namespace {
QVPManager::EventLookup& event_lookup() {
  // A function-local static is built on first use, so SetEventLookup works even if it is called
  // while other statics are still being initialised.
  static QVPManager::EventLookup lookup;
  return lookup;
}

engine::Object* find_tagged(engine::Object& root, std::string_view tag) {
  if (root.tag() == tag) return &root;
  for (const auto& child : root.children())
    if (engine::Object* found = find_tagged(*child, tag)) return found;
  return nullptr;
}

// One shared callback for the privacy settings' close.
const std::function<void()>& privacy_closed() {
  static const std::function<void()> closed = [] {};
  return closed;
}
}  // namespace

void QVPManager::SetEventLookup(EventLookup lookup) { event_lookup() = std::move(lookup); }

void QVPManager::awake() {
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    // A second manager destroys its own component and returns before subscribing, so events are
    // not handled twice.
    engine::destroy(static_cast<engine::Component*>(this));
    return;
  }
  engine::Engine::get().keep_across_loads(&object());
  remoteConfigReady_ = QVPAnalytics::OnRemoteConfigReadyEvent.subscribe([this](const std::string& json) { HandleRemoteConfigReady(json); });
  firebaseId_ = QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.subscribe([this](const std::string& id) { HandleFirebaseId(id); });
  pauseGameMusic_ = QVPCore::PauseGameMusicEvent.subscribe([](bool) {});
  willShow_ = QVPNativeCampaign::OnWillShow.subscribe([this] { QVPNativeCampaign_OnWillShow(); });
  willHide_ = QVPNativeCampaign::OnWillHide.subscribe([this] { QVPNativeCampaign_OnWillHide(); });
  // Comes last so that an event raised during setup finds its handler in place.
  QVPCore::Setup();
}

// Handlers that capture this must not outlive the component, or a later event would call into a
// destroyed object.
void QVPManager::on_destroy() {
  // Every handler goes, the remote-configuration one included.
  remoteConfigReady_.reset();
  firebaseId_.reset();
  pauseGameMusic_.reset();
  willShow_.reset();
  willHide_.reset();
  bannerStatus_.reset();
}

bool QVPManager::IsRvReady() { return QVPRewardedAds::IsReady(); }

void QVPManager::ShowRV(std::string_view location, std::function<void()> onRewardAction, std::function<void()> onFailedAction) {
  auto answered = std::make_shared<bool>(false);
  auto result = std::make_shared<QVPRewardedAds::ResultAction>(
      [answered, reward = std::move(onRewardAction), failed = std::move(onFailedAction)](bool shouldReward) {
        // The first answer wins: later ones, from the service or from the fallback below, are
        // ignored.
        if (*answered) return;
        *answered = true;
        if (shouldReward) {
          if (reward) reward();
        } else if (failed) {
          failed();
        }
      });
  const bool shown = QVPRewardedAds::Show(location, QVPRewardedAds::ResultAction([result](bool r) { (*result)(r); }));
  // Off the phone the service has no implementation and would never answer: the game takes
  // the failure path at once instead of waiting for a video that cannot come.
  if (!shown && !*answered) (*result)(false);
}

void QVPManager::ShowInterstital(std::string_view location, std::function<void()> onContinueAction) {
  // A refused show has already run the callback inside QVPInterstitials::Show before false comes
  // back, while a missing service gives false without running it. This flag tells the two apart,
  // so the game continues once in either case.
  auto answered = std::make_shared<bool>(false);
  auto proceed = std::make_shared<QVPInterstitials::ContinueAction>([answered, go = std::move(onContinueAction)] {
    if (*answered) return;
    *answered = true;
    if (go) go();
  });
  const bool shown = QVPInterstitials::Show(location, QVPInterstitials::ContinueAction([proceed] { (*proceed)(); }));
  // As for the rewarded video: with no interstitial service the game continues at once.
  if (!shown && !*answered) (*proceed)();
}

void QVPManager::ShowBanner() {
  // Subscribes before the banner is requested, so a height reported during Show is not missed, and
  // only when not yet subscribed, so repeated calls do not stack handlers.
  if (!bannerStatus_.active())
    bannerStatus_ = QVPBanners::OnStatusChangeEvent.subscribe([this](int height) { ShowBannersBackground(height); });
  if (!isBannerShown) isBannerShown = QVPBanners::Show();
}

void QVPManager::HideBanner() {
  // A failed hide leaves the flag true, so the next call tries again.
  if (isBannerShown) isBannerShown = !QVPBanners::Hide();
}

void QVPManager::ShowBannersBackground(int adHeight) {
  if (!bannersBackground) {
    engine::Object* holder = engine::Resources::instantiate(backgroundHolderTemplate, &object());
    if (!holder) {
      engine::log::error("QVPManager::ShowBannersBackground: no banner backdrop template \"" + backgroundHolderTemplate + "\"");
      return;
    }
    // The backdrop may start hidden, so the new holder is searched first, hidden objects too.
    bannersBackground = find_tagged(*holder, "BannersBackground");
    // Falls back to an engine-wide search when the new holder has no such tag. The result is kept,
    // so later height changes skip both the instantiation and the search.
    if (!bannersBackground) bannersBackground = engine::Engine::get().find_with_tag("BannersBackground");
    if (!bannersBackground) {
      engine::log::error("QVPManager::ShowBannersBackground: no object tagged BannersBackground");
      return;
    }
  }
  engine::Object* backdrop = bannersBackground.get();
  RectState* rect = backdrop->get_component<RectState>();
  if (!rect) rect = backdrop->add_component<RectState>();
  // A banner of height 50 gives h = 70 and a y of 70 * 0.5 - 10 = 25; a zero or negative height
  // gives h = 0 and y = 0, though the backdrop is still set active.
  const int h = adHeight > 0 ? adHeight + 20 : 0;
  rect->sizeDelta = {rect->sizeDelta.x, static_cast<float>(h)};
  rect->anchoredPosition = {rect->anchoredPosition.x, h > 0 ? static_cast<float>(h) * 0.5f - 10.0f : 0.0f};
  backdrop->set_active(true);
}

void QVPManager::ShowNative(std::string_view location) {
  if (!IsNativeCampaignEventEnabled()) return;
  // Set on a successful show and not cleared by a failed one, so HideNative still acts for a
  // campaign shown earlier.
  if (QVPNativeCampaign::Show(location)) nativeShown_ = true;
}

void QVPManager::HideNative() {
  // A campaign shown while the gate was open can be hidden after the gate closed.
  if (!IsNativeCampaignEventEnabled() && !nativeShown_) return;
  nativeShown_ = false;
  ToggleNativeCampaing.raise(false);
  QVPNativeCampaign::Hide();
}

// Answers false only when the event is found, has a start date, covers the present moment and is
// not enabled. With no lookup, no event, no start date or a moment outside the window, the answer
// is true.
bool QVPManager::IsNativeCampaignEventEnabled() {
  std::optional<LiveEventWindow> evt;
  if (event_lookup()) evt = event_lookup()(kNativeCampaignEventId);
  if (evt && evt->StartDate) {
    const engine::DateTime start = *evt->StartDate;
    engine::DateTime end = start;
    // Days are added as fixed 24-hour spans and the end is exclusive: a start at Monday noon UTC
    // with duration 2 covers up to, but not including, Wednesday noon UTC.
    end.instant += std::chrono::duration_cast<engine::Ticks>(std::chrono::days(evt->duration));
    const engine::Instant now = engine::CalendarClock::now();
    engine::log::info(engine::format_text("~~~~ evt.enabled: {0}", evt->enabled));
    engine::log::info(engine::format_text("~~~~ start date: {0}", engine::format_iso8601(start)));
    engine::log::info(engine::format_text("~~~~ end date: {0}", engine::format_iso8601(end)));
    engine::log::info(engine::format_text("~~~~ now: {0}", engine::format_iso8601_utc(now)));
    // Instants compare in UTC, whatever offset the start date was written with.
    if (now >= start.instant && now < end.instant) {
      engine::log::info("~~~~ current date is in valid period");
      engine::log::info(engine::format_text("~~~~ native campaign status: {0}", evt->enabled));
      return evt->enabled;
    }
  }
  engine::log::info("~~~~ IsNativeCampaignEventEnabled defaulting to true");
  engine::log::info(engine::format_text("~~~~ has evt: {0}", evt.has_value()));
  engine::log::info(evt ? engine::format_text("~~~~ has startDate: {0}", evt->StartDate.has_value())
                        : std::string("~~~~ has startDate: "));
  return true;
}

bool QVPManager::IsMoreAppsReady() { return QVPPromotion::IsReady(); }

void QVPManager::ShowMoreApps(std::function<void()> onContinueAction) {
  QVPPromotion::ShowStand("moreApps", std::move(onContinueAction));
}

void QVPManager::ShowRateUsPopup() { QVPRateUs::Popup(); }

void QVPManager::RateUsButton() { QVPRateUs::Button(); }

bool QVPManager::ShouldShowPrivacySettings() {
  const ConsentType consent = QVPPrivacySettings::CustomConsentGetConsent();
  return consent == ConsentType::NPA || consent == ConsentType::PA;
}

void QVPManager::ShowPrivacySettings() { QVPPrivacySettings::ShowPrivacySettings(privacy_closed()); }

bool QVPManager::OnBackPressed() { return QVPCore::OnBackPressed(); }

bool QVPManager::IsConnectedToTheInternet() { return QVPCore::IsConnectedToTheInternet(); }

void QVPManager::DebugLog(std::string_view) {}

// The JSON is not passed on: listeners learn only that the configuration is ready.
void QVPManager::HandleRemoteConfigReady(const std::string&) {
  engine::log::info("~~~~ QVPManager.HandleRemoteConfigReady");
  OnRemoteConfigReady.raise();
}

void QVPManager::HandleFirebaseId(const std::string& userId) {
  engine::log::info("~~~~ QVPManager.HandleFirebaseId: " + userId);
  OnFirebaseIdReceived.raise(userId);
}

void QVPManager::QVPNativeCampaign_OnWillShow() { OnNativeShown.raise(); }

void QVPManager::QVPNativeCampaign_OnWillHide() { OnNativeHidden.raise(); }
