/*
 * Plays the phone's side of the native bridge from settings: it answers calls at once and sends
 * messages back to the game after set delays. build() fills the tables of services, helpers and
 * classes, whose handlers read the current settings on each call. send() queues a message, and the
 * scheduler's pump() hands over those that are due, then runs their follow-up step, which may
 * queue more. Timeline entries use the same queue to change settings while the game runs. The
 * handlers, the queue and the follow-up steps share the layer's fields without locking.
 */
#include "stand_ins/native/native_service_layer.h"

#include <algorithm>

#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/log.h"

namespace stand_ins {

using engine::OrderedJson;
using engine::native::NativeArgs;
using engine::native::NativeObjectRef;
using engine::native::NativeValue;

namespace {
constexpr const char* kPackage = "com.wexmoor.qvplugins.qvpcore.";

// An index past the end reads as empty text, so handlers need no count check of their own.
std::string text_arg(const NativeArgs& args, std::size_t i) {
  return i < args.size() ? args[i].text_or_empty() : std::string();
}

// Serves methods whose one visible effect is their journal entry; they answer null.
NativeValue none(NativeServiceLayer&, const NativeArgs&) { return {}; }
}  // namespace

// Hooks the message queue into the engine's frame loop. The layer owns this object, so the
// reference to it holds for as long as the scheduler exists.
class NativeServiceLayer::Scheduler : public engine::System {
 public:
  explicit Scheduler(NativeServiceLayer& owner) : owner_(owner) {}
  void on_input() override { owner_.pump(); }
  // Forgetting the engine keeps the destructor from touching it later and lets attach() register
  // with the next one.
  void on_shutdown() override { owner_.attached_ = nullptr; }

 private:
  NativeServiceLayer& owner_;
};

// Setup runs after construction because weak_from_this() is empty until a shared_ptr owns the
// layer. Objects built inside the constructor would hold an expired layer and answer null to every
// call.
std::shared_ptr<NativeServiceLayer> NativeServiceLayer::create(NativeSettings settings, const std::filesystem::path& journal_path) {
  std::shared_ptr<NativeServiceLayer> layer(new NativeServiceLayer(std::move(settings), journal_path));
  layer->write_files();
  layer->build();
  return layer;
}

NativeServiceLayer::NativeServiceLayer(NativeSettings settings, const std::filesystem::path& journal_path)
    : settings_(std::move(settings)), journal_(journal_path), scheduler_(std::make_unique<Scheduler>(*this)) {}

NativeServiceLayer::~NativeServiceLayer() {
  // The scheduler is about to be destroyed, so a running engine must drop it first. Comparing with
  // the current instance avoids using a pointer to an engine that has been replaced.
  if (attached_ && engine::Engine::instance() == attached_) attached_->remove_system(scheduler_.get());
}

void NativeServiceLayer::write_files() {
  // Files the phone would have downloaded for the game, in its data folder.
  const auto folder = engine::Paths::persistent_data_path();
  for (const auto& [name, content] : settings_.files) {
    // A name that would lead outside the data folder is skipped with a warning, and the remaining
    // files are still written.
    auto path = engine::confine_path(folder, name);
    if (!path) {
      engine::log::warning("NativeStandIn: files." + name + " is not a path inside the data folder; not written");
      continue;
    }
    // A name may contain folders, such as "a/b.json", and these have to exist before the write.
    engine::ensure_directory(path->parent_path());
    if (!engine::write_file_atomic(*path, std::string_view(content)))
      engine::log::warning("NativeStandIn: could not write files." + name);
  }
}

std::shared_ptr<engine::native::NativeClass> NativeServiceLayer::find_class(std::string_view name) {
  auto it = classes_.find(name);
  if (it == classes_.end()) return nullptr;
  return it->second;
}

std::shared_ptr<StandInObject> NativeServiceLayer::make_object(std::string class_name) {
  // Objects get a weak reference because the layer itself holds many of them; a strong one would
  // form a cycle that is never freed. The id is used up here, so no two objects of a layer share
  // one.
  return std::make_shared<StandInObject>(std::move(class_name), next_object_id_++, weak_from_this());
}

// ---- messages -----------------------------------------------------------------------------

void NativeServiceLayer::attach() {
  engine::Engine* e = engine::Engine::instance();
  // Every send() ends up here, so an engine that already has the scheduler must not get it twice.
  // With no engine running, messages stay queued until a later call finds one.
  if (!e || e == attached_) return;
  e->add_system(scheduler_.get());
  attached_ = e;
}

// Queues a message for the game. An empty method name posts nothing and just runs the follow-up
// step when the delay is over, which is how a timeline entry can change settings silently.
void NativeServiceLayer::send(std::string method, std::string arg, NativeDelay delay, std::function<void()> then) {
  Pending p;
  p.method = std::move(method);
  p.arg = std::move(arg);
  p.delay = delay;
  p.then = std::move(then);
  p.seq = next_seq_++;
  if (engine::Engine* e = engine::Engine::instance()) {
    // The delay counts from the moment of sending. Without an engine there is no clock to read,
    // and due() sets the start later.
    p.anchored = true;
    p.from_frame = e->time().frame_count;
    p.from_time = e->time().realtime;
  }
  pending_.push_back(std::move(p));
  attach();
}

// Tells whether a message can go out in this frame, and fixes the start of its delay if that is
// still open, so it can change p.
bool NativeServiceLayer::due(Pending& p, const engine::TimeState& t) {
  if (!p.anchored) {
    // Made while no engine was running: the delay counts from the first frame that sees it.
    p.anchored = true;
    // Starting one frame back lets a delay of 0 or 1 frames end in this very frame; the check
    // below would otherwise hold it until the next.
    p.from_frame = t.frame_count - 1;
    p.from_time = t.realtime;
  }
  // A message sent during a frame never goes out in that frame, even with a delay of 0 seconds.
  if (t.frame_count <= p.from_frame) return false;
  // The small margin absorbs rounding in the sum: sent at 2.0 with a delay of 0.5, it is due in
  // the first later frame at 2.5 or after.
  if (p.delay.in_seconds) return t.realtime + 1e-9 >= p.from_time + p.delay.amount;
  // Sent in frame 10, a delay of 3 is due in frame 13 and a delay of 0 in frame 11.
  return t.frame_count >= p.from_frame + std::max<std::int64_t>(1, static_cast<std::int64_t>(p.delay.amount));
}

void NativeServiceLayer::pump() {
  engine::Engine* e = engine::Engine::instance();
  if (!e || pending_.empty()) return;
  // Messages sent while handing these over (a `then` step) wait for a later frame.
  std::vector<Pending> ready;
  // Due messages are moved out before any is handed over, because a follow-up step may call
  // send(), which grows pending_ and would invalidate the iterator. Those due together keep their
  // sending order, and a message with a shorter delay can overtake an older one.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (due(*it, e->time())) {
      ready.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& p : ready) {
    if (!p.method.empty()) {
      // Journalled before posting, so the message's line comes ahead of anything the posting
      // causes.
      journal_.record_message(kReceiverObject, p.method, p.arg);
      e->post_message(kReceiverObject, p.method, p.arg);
    }
    // Runs after the post, so state such as fetch_completed_ changes once the message has been
    // handed to the engine.
    if (p.then) p.then();
  }
}

// ---- behaviours ---------------------------------------------------------------------------

std::string NativeServiceLayer::remote_config_json() const {
  OrderedJson o = OrderedJson::object();
  for (const auto& [k, v] : settings_.remote_values) {
    bool object = false;
    for (const auto& key : settings_.remote_object_keys) object = object || key == k;
    // Settings hold every remote value as text. For a key listed as an object, the text {"a":1} is
    // sent as nested JSON; any other key, or text that does not parse, stays a string.
    auto parsed = object ? engine::parse_ordered_json(v) : std::nullopt;
    if (parsed) o[k] = *parsed;
    else o[k] = v;
  }
  return engine::to_json_text(o);
}

// Adds the fixed revenue fields to whatever the caller put in head; a field of the same name in
// head is overwritten.
std::string NativeServiceLayer::revenue_record_json(OrderedJson head) {
  head["revenue"] = 0.0;
  head["currency"] = "USD";
  head["precision"] = "estimated";
  head["responseId"] = "standin-response";
  head["network"] = "standin";
  head["adUnitID"] = "standin-ad-unit";
  return engine::to_json_text(head);
}

void NativeServiceLayer::on_setup() {
  // The start messages and the timeline are queued once per layer, however often the game calls
  // setup.
  if (setup_done_) return;
  setup_done_ = true;
  // All start messages share one delay and one starting moment, so they fall due in the same frame
  // and arrive in the order sent here.
  const NativeDelay d = settings_.delays.start;
  send("OnNewQVPSession", "", d);
  if (settings_.remote_at_start) {
    // The text is made now, so a settings change during the delay does not reach this message.
    send("RemoteConfigReady", remote_config_json(), d);
    OrderedJson fetched = OrderedJson::object();
    fetched["fetchSucceeded"] = settings_.fetch_succeeded;
    // didFetchComplete answers false until this report has been handed over. Without the report at
    // start, a timeline entry can still set the flag.
    send("onRemoteFetchCompleted", engine::to_json_text(fetched), d, [this] { fetch_completed_ = true; });
  }
  OrderedJson id = OrderedJson::object();
  id["installationId"] = settings_.installation_id;
  send("OnReceivedInstallationId", engine::to_json_text(id), d);
  OrderedJson rv = OrderedJson::object();
  rv["loaded"] = settings_.rewarded.ready;
  rv["error"] = settings_.rewarded.ready ? "" : "no fill";
  rv["location"] = "default";
  send("OnRewardedAdsReady", engine::to_json_text(rv), d);
  OrderedJson inter = OrderedJson::object();
  inter["loaded"] = settings_.interstitial.ready;
  send("OnInterstitialLoaded", engine::to_json_text(inter), d);
  send("OnRemoteConsentModeReady", "{\"consentFormType\":\"NONE\"}", d);
  // Timeline delays therefore count from setup, not from the launch of the game.
  schedule_timeline();
}

void NativeServiceLayer::schedule_timeline() {
  for (std::size_t i = 0; i < settings_.timeline.size(); ++i) {
    const NativeTimelineEntry& entry = settings_.timeline[i];
    const bool fetch_report = entry.send == "onRemoteFetchCompleted";
    // The step owns a copy of the entry's settings, because it runs much later and changes
    // settings_, the object that holds the timeline.
    std::function<void()> change = [this, set = entry.set, i, fetch_report] {
      if (fetch_report) fetch_completed_ = true;  // the layer has fetched once it says so
      // An entry without a settings object just sends its message, and no settings line is
      // journalled.
      if (!set.is_object()) return;
      // The last argument names the entry by its index, for example "timeline[2]".
      apply_native_settings(set, settings_, "timeline[" + std::to_string(i) + "]");
      journal_.record_settings_change(set);
    };
    send(entry.send, entry.arg, entry.at, std::move(change));
  }
}

NativeValue NativeServiceLayer::show_rewarded(const std::string&) {
  // A refused show answers false and sends nothing, so the game must not wait for a closing
  // message.
  if (!settings_.rewarded.ready || settings_.rewarded.refuse_show) return false;
  // Counted as showing from the accepted call until the closing message has gone out, which
  // includes the wait before the ad is shown.
  ++ads_showing_;
  const bool reward = settings_.rewarded.reward;
  // The closing message is queued when the shown message goes out, so the delays add up: asked in
  // frame 10 with delays of 2 and 3 frames, the ad is shown in frame 12 and closed in frame 15.
  // The reward is fixed at the call, while the closing delay is read when the ad is shown.
  send("OnRewardedAdsShown", "", settings_.delays.shown, [this, reward] {
    OrderedJson head = OrderedJson::object();
    head["shouldReward"] = reward;
    send("OnRewardedAdsClosed", revenue_record_json(head), settings_.delays.closed, [this] { --ads_showing_; });
  });
  return true;
}

// Follows the same two steps as a rewarded ad, but its closing record has no "shouldReward" field.
NativeValue NativeServiceLayer::show_interstitial(const std::string&) {
  if (!settings_.interstitial.ready || settings_.interstitial.refuse_show) return false;
  ++ads_showing_;
  send("OnInterstitialShown", "", settings_.delays.shown, [this] {
    send("OnInterstitialClosed", revenue_record_json(OrderedJson::object()), settings_.delays.closed,
         [this] { --ads_showing_; });
  });
  return true;
}

// ---- classes and objects ------------------------------------------------------------------

void NativeServiceLayer::build() {
  auto self = weak_from_this();
  // Looks a service up by its getter name at call time. at() throws for an unknown name, which
  // cannot occur for the getters registered from services_ below.
  auto S = [](NativeServiceLayer& l, const char* getter) { return NativeValue(NativeObjectRef(l.services_.at(getter))); };

  // Service objects, one per getter name.
  auto analytics = make_object(std::string(kPackage) + "analytics.QVPAnalyticsService");
  analytics->add("logEvent", "jsszz", none);
  // Merges the given keys into the extras, replacing values already there. Text that is not a JSON
  // object is ignored without an error.
  analytics->add("addExtras", "s", [](NativeServiceLayer& l, const NativeArgs& a) {
    if (auto parsed = engine::parse_ordered_json(text_arg(a, 0)); parsed && parsed->is_object())
      for (auto& [k, v] : parsed->items()) l.extras_[k] = v;
    return NativeValue{};
  });
  analytics->add("removeExtras", "s", [](NativeServiceLayer& l, const NativeArgs& a) {
    std::string keys = text_arg(a, 0);
    std::size_t start = 0;
    // Splits on ';'. For "a;b", start goes 0, 2, 4: it erases "a", then "b", and stops beyond the
    // length of 3. A trailing ';' gives one empty key, and substr still accepts a start equal to
    // the length.
    while (start <= keys.size()) {
      std::size_t end = keys.find(';', start);
      if (end == std::string::npos) end = keys.size();
      l.extras_.erase(keys.substr(start, end - start));
      start = end + 1;
    }
    return NativeValue{};
  });
  analytics->add("getStringValue", "s", [](NativeServiceLayer& l, const NativeArgs& a) {
    const std::string* v = l.settings_.remote_value(text_arg(a, 0));
    // A key that is not set reads as empty text, not null.
    return NativeValue(v ? *v : std::string());
  });
  analytics->add("didFetchComplete", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.fetch_completed_); });
  analytics->add("setUserProperties", "s", [](NativeServiceLayer& l, const NativeArgs& a) {
    if (auto parsed = engine::parse_ordered_json(text_arg(a, 0)); parsed && parsed->is_object())
      for (auto& [k, v] : parsed->items()) l.user_properties_[k] = v;
    return NativeValue{};
  });
  analytics->add("getUserPropertiesJSON", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(engine::to_json_text(l.user_properties_));
  });
  analytics->add("restoreUserProperties", "ss", [](NativeServiceLayer& l, const NativeArgs& a) {
    // The properties come from the second argument; the first is not used. They are merged into
    // the existing ones, with nothing cleared beforehand.
    if (auto parsed = engine::parse_ordered_json(text_arg(a, 1)); parsed && parsed->is_object())
      for (auto& [k, v] : parsed->items()) l.user_properties_[k] = v;
    return NativeValue{};
  });
  analytics->add("setFirebaseInstanceId", "s", none);
  // The key doubles as the name of the service manager's getter method, so it must match what the
  // game calls.
  services_["getAnalytics"] = analytics;

  auto rewarded = make_object(std::string(kPackage) + "ads.QVPRewardedAdsService");
  rewarded->add("show", "s", [](NativeServiceLayer& l, const NativeArgs& a) { return l.show_rewarded(text_arg(a, 0)); });
  // The argument is ignored: readiness is one setting for all of them, read afresh so that a
  // timeline change takes effect at once.
  rewarded->add("isReady", "s", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.rewarded.ready); });
  services_["getRewardedAds"] = rewarded;

  auto interstitials = make_object(std::string(kPackage) + "ads.QVPInterstitialsService");
  interstitials->add("show", "s", [](NativeServiceLayer& l, const NativeArgs& a) { return l.show_interstitial(text_arg(a, 0)); });
  interstitials->add("isReady", "s",
                     [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.interstitial.ready); });
  services_["getInterstitials"] = interstitials;

  auto banners = make_object(std::string(kPackage) + "ads.QVPBannersService");
  banners->add("show", "", [](NativeServiceLayer& l, const NativeArgs&) {
    if (l.settings_.banner.refuse_show) return NativeValue(false);
    // The state flips at once while the message waits for its delay, so getAdHeight can report the
    // new height before the game is told of it.
    l.banner_showing_ = true;
    OrderedJson o = OrderedJson::object();
    o["adHeight"] = l.settings_.banner.height;
    l.send("OnBannersStatusChange", engine::to_json_text(o), l.settings_.delays.shown);
    return NativeValue(true);
  });
  banners->add("hide", "", [](NativeServiceLayer& l, const NativeArgs&) {
    // Hiding a banner that is not showing answers false and sends no status message.
    if (!l.banner_showing_) return NativeValue(false);
    l.banner_showing_ = false;
    l.send("OnBannersStatusChange", "{\"adHeight\":0}", l.settings_.delays.shown);
    return NativeValue(true);
  });
  banners->add("getAdHeight", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(static_cast<std::int32_t>(l.banner_showing_ ? l.settings_.banner.height : 0));
  });
  services_["getBanners"] = banners;

  auto campaign = make_object(std::string(kPackage) + "promo.QVPNativeCampaignService");
  campaign->add("isReady", "s", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.native_campaign.ready); });
  campaign->add("getProperties", "s", [](NativeServiceLayer& l, const NativeArgs&) {
    OrderedJson o = OrderedJson::object();
    o["videoId"] = l.settings_.native_campaign.video_id;
    o["path"] = l.settings_.native_campaign.path;
    o["localFile"] = l.settings_.native_campaign.local_file;
    return NativeValue(engine::to_json_text(o));
  });
  campaign->add("onShown", "ss", none);
  campaign->add("onHidden", "s", none);
  campaign->add("onClicked", "s", none);
  services_["getNativeCampaign"] = campaign;

  auto promotion = make_object(std::string(kPackage) + "promo.QVPPromotionService");
  promotion->add("showStand", "s", [](NativeServiceLayer& l, const NativeArgs&) {
    if (!l.settings_.promotion.ready || l.settings_.promotion.refuse_show) return NativeValue(false);
    // Just the closing is reported; no message says that the stand has opened.
    l.send("OnPromotionClosed", "", l.settings_.delays.popup_closed);
    return NativeValue(true);
  });
  promotion->add("isStandReady", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.promotion.ready); });
  services_["getPromotion"] = promotion;

  auto privacy = make_object(std::string(kPackage) + "privacy.QVPPrivacySettingsService");
  privacy->add("showPrivacySettings", "", [](NativeServiceLayer& l, const NativeArgs&) {
    l.send("OnPrivacySettingsPopUpClosed", "", l.settings_.delays.popup_closed);
    return NativeValue{};
  });
  privacy->add("getConsentStr", "", [](NativeServiceLayer& l, const NativeArgs&) {
    // Consent that is not set answers null, which the game can tell from empty text.
    return l.settings_.consent ? NativeValue(*l.settings_.consent) : NativeValue{};
  });
  services_["getPrivacySettings"] = privacy;

  auto popups = make_object(std::string(kPackage) + "popup.QVPPopUpMgr");
  popups->add("shouldShow", "s", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.popup_should_show); });
  services_["getPopUpMgr"] = popups;

  auto apps_flyer = make_object(std::string(kPackage) + "attribution.QVPAppsFlyerService");
  apps_flyer->add("logEvent", "ss", none);
  services_["getAppsFlyer"] = apps_flyer;

  // Service manager and its helpers.
  auto connectivity = make_object(std::string(kPackage) + "net.QVPConnectivityManager");
  connectivity->add("isConnectedToTheInternet", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.connected); });
  configuration_ = make_object(std::string(kPackage) + "config.QVPConfiguration");
  configuration_->add("getConfiguration", "s", [](NativeServiceLayer& l, const NativeArgs& a) -> NativeValue {
    const std::string name = text_arg(a, 0);
    auto it = l.settings_.configurations.find(name);
    // A section must be an object or a string; a missing name or any other JSON type answers null.
    if (it == l.settings_.configurations.end() || !(it->is_object() || it->is_string())) return {};
    // Each call makes a new object with its own id. The layer does not store it, so it lives as
    // long as the caller holds the returned reference.
    auto section = l.make_object(std::string(kPackage) + "config.QVPConfigurationSection");
    const std::string text = it->is_string() ? it->get<std::string>() : engine::to_json_text(*it);
    // The text is captured by value, so a section already handed out keeps its content when the
    // settings change.
    section->add("toString", "", [text](NativeServiceLayer&, const NativeArgs&) { return NativeValue(text); });
    return NativeValue(NativeObjectRef(section));
  });
  auto remote_config = make_object(std::string(kPackage) + "config.QVPRemoteConfig");
  remote_config->add("isEnabled", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.remote_config_enabled); });
  auto sessions = make_object(std::string(kPackage) + "session.QVPSessionMgr");
  sessions->add("getSessionNumber", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(static_cast<std::int32_t>(l.settings_.session_number));
  });
  // Has no methods: it exists to be passed around, and any call on it is journalled as unknown.
  auto activity = make_object(std::string(kPackage) + "QVPMainActivity");

  service_manager_ = make_object(std::string(kPackage) + "QVPServiceManager");
  // Must run after all services are in services_, since one added later would get no getter.
  for (const auto& [getter, object] : services_) {
    const std::string name = getter;
    service_manager_->add(name, "", [S, name](NativeServiceLayer& l, const NativeArgs&) { return S(l, name.c_str()); });
  }
  // The handler's captured pointer is what keeps this helper alive; the layer has no field for it
  // here.
  service_manager_->add("getConnectivityManager", "", [connectivity](NativeServiceLayer&, const NativeArgs&) {
    return NativeValue(NativeObjectRef(connectivity));
  });
  service_manager_->add("onBackPressed", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.back_key_consumed); });
  service_manager_->add("getQvpConfiguration", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(NativeObjectRef(l.configuration_));
  });
  service_manager_->add("getActivity", "", [activity](NativeServiceLayer&, const NativeArgs&) { return NativeValue(NativeObjectRef(activity)); });
  service_manager_->add("getPackageInfo", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.package_info); });
  service_manager_->add("getRemoteConfig", "", [remote_config](NativeServiceLayer&, const NativeArgs&) {
    return NativeValue(NativeObjectRef(remote_config));
  });
  service_manager_->add("getSessionMgr", "", [sessions](NativeServiceLayer&, const NativeArgs&) { return NativeValue(NativeObjectRef(sessions)); });
  service_manager_->add("setMissionCompletedId", "s", none);
  service_manager_->add("ShowInAppReview", "", none);

  // Kept in a field because getInstance hands out this same object each time, so its id in the
  // journal does not change.
  communication_ = make_object(kCommunicationInterface);
  communication_->add("setup", "", [](NativeServiceLayer& l, const NativeArgs&) {
    l.on_setup();
    return NativeValue{};
  });
  communication_->add("getServiceManager", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(NativeObjectRef(l.service_manager_));
  });
  communication_->add("getPackageInfo", "", [](NativeServiceLayer& l, const NativeArgs&) { return NativeValue(l.settings_.package_info); });

  auto comm_class = std::make_shared<StandInClass>(kCommunicationInterface, self);
  comm_class->add_static("getInstance", "", [](NativeServiceLayer& l, const NativeArgs&) {
    return NativeValue(NativeObjectRef(l.communication_));
  });
  classes_[kCommunicationInterface] = comm_class;

  auto launcher_class = std::make_shared<StandInClass>(kAppLauncher, self);
  // Unlike getInstance, each construction makes a new launcher with its own id. Opening an app is
  // journalled and does nothing else.
  launcher_class->set_constructor("", [](NativeServiceLayer& l, const NativeArgs&) -> NativeObjectRef {
    auto launcher = l.make_object(kAppLauncher);
    launcher->add("OpenAppImpl", "ssso", none);
    return launcher;
  });
  classes_[kAppLauncher] = launcher_class;
}

// ---- installation -------------------------------------------------------------------------

std::shared_ptr<NativeServiceLayer> install_native_layer(const std::filesystem::path& settings_path,
                                                         const std::filesystem::path& journal_path) {
  NativeSettings settings = load_native_settings(settings_path);
  if (settings.desktop) {
    // Clears any layer installed earlier, so the game finds none, as on a real desktop. Returning
    // here also leaves an existing journal file untouched, because no journal is opened.
    engine::native::NativeBridge::install(nullptr);
    engine::log::info("NativeStandIn: platform is desktop; no native layer installed");
    return nullptr;
  }
  // The layer is complete, with its files written and tables filled, before the bridge can pass it
  // a call.
  auto layer = NativeServiceLayer::create(std::move(settings), journal_path);
  engine::native::NativeBridge::install(layer);
  return layer;
}

// Whoever still holds the pointer returned by install_native_layer keeps the layer and its journal
// alive after this.
void uninstall_native_layer() { engine::native::NativeBridge::install(nullptr); }

}  // namespace stand_ins
