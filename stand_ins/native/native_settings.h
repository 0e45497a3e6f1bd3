#pragma once
// Settings of the stand-in native service layer, read from a JSON file.
//
// Every member is optional; a missing file, a file that is not a JSON object or a member of the
// wrong kind is logged ("NativeStandIn: ...") and the default is used. Example:
//
//   {
//     "platform": "native",                       // "native", or "desktop" for no native layer
//     "remote_values": {"enableForceUpdate": "false"},   // texts (other values: their JSON text;
//                      an object stays an object in the remote-configuration message)
//     "files": {"coupons.json": {"coupons": []}},  // written into the persistent-data folder
//                      when the layer is installed (text as it is, other values as JSON text)
//     "fetch_succeeded": true,
//     "remote_at_start": true,                    // false: the timeline sends the remote messages
//     "installation_id": "standin-installation-0001",
//     "configurations": {"gameServices": {"gameServicesUrl": "http://127.0.0.1:8470/"}},
//                                                 // a section given as a text is sent as it is
//     "game_server_url": "http://127.0.0.1:8470",  // both service addresses of "gameServices"
//     "connected": true,
//     "remote_config_enabled": true,
//     "session_number": 1,
//     "package_info": "com.frothwick.game",
//     "back_key_consumed": false,
//     "consent": "pa",                            // text, or null
//     "popup_should_show": true,
//     "rewarded": {"ready": true, "refuse_show": false, "reward": true},
//     "interstitial": {"ready": true, "refuse_show": false},
//     "banner": {"refuse_show": false, "height": 50},
//     "promotion": {"ready": true, "refuse_show": false},
//     "native_campaign": {"ready": true, "video_id": "campaign_001", "path": "qvp/campaign/campaign_001.mp4",
//                         "local_file": true},
//     "delays": {"start": 1, "shown": 1, "closed": {"seconds": 0.5}, "popup_closed": {"frames": 2}},
//     "timeline": [                                // counted from the service layer's set-up
//       {"at": {"seconds": 20}, "send": "onRemoteFetchCompleted", "arg": {"fetchSucceeded": true}},
//       {"at": {"seconds": 30}, "send": "OnBannersStatusChange", "arg": "{\"adHeight\":90}"},
//       {"at": 600, "set": {"back_key_consumed": true, "banner": {"height": 0}}}
//     ]
//   }
//
// A timeline entry sends the message `send` (its `arg` a text, or any other JSON value sent as
// its JSON text; none gives an empty text) and/or changes the answers: `set` holds members of
// these settings (any but "platform" and "timeline"), applied at that time.
//
// A delay is a number of frames (a plain number or {"frames": n}) or of seconds of the engine's
// real clock ({"seconds": s}). Messages always arrive on a later frame than the call that caused
// them, so a delay below one frame counts as one frame.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <optional>

#include "engine/support/json.h"

namespace stand_ins {

struct NativeDelay {
  bool in_seconds = false;
  double amount = 1;  // frames or seconds

  static NativeDelay frames(int n) { return {false, static_cast<double>(n)}; }
  static NativeDelay seconds(double s) { return {true, s}; }
};

struct NativeTimelineEntry {
  NativeDelay at;
  std::string send;  // message to send, or empty
  std::string arg;
  engine::OrderedJson set;  // members of the settings to change, or null
};

struct NativeSettings {
  bool desktop = false;  // "platform": "desktop": no native layer is installed
  // By default the remote configuration names the game's files as the publisher ships them (no
  // coupons, no calendar events, the cloud save off); a settings file's values replace these key
  // by key, and its files are written after these.
  std::vector<std::pair<std::string, std::string>> remote_values = default_remote_values();
  std::vector<std::string> remote_object_keys = {"fileConfig_cloud"};  // remote values given as JSON objects
  std::vector<std::pair<std::string, std::string>> files = default_files();  // name under the data folder, content
  bool fetch_succeeded = true;
  // false: the start leaves out RemoteConfigReady and onRemoteFetchCompleted, so that a
  // timeline can send a late remote configuration.
  bool remote_at_start = true;
  std::string installation_id = "standin-installation-0001";
  engine::OrderedJson configurations = default_configurations();
  bool connected = true;
  bool remote_config_enabled = true;
  int session_number = 1;
  std::string package_info = "com.frothwick.game";
  bool back_key_consumed = false;
  std::optional<std::string> consent = std::string("pa");
  bool popup_should_show = true;

  struct Rewarded {
    bool ready = true;
    bool refuse_show = false;
    bool reward = true;
  } rewarded;
  struct Interstitial {
    bool ready = true;
    bool refuse_show = false;
  } interstitial;
  struct Banner {
    bool refuse_show = false;
    int height = 50;
  } banner;
  struct Promotion {
    bool ready = true;
    bool refuse_show = false;
  } promotion;
  struct NativeCampaign {
    bool ready = true;
    std::string video_id = "campaign_001";
    std::string path = "qvp/campaign/campaign_001.mp4";
    bool local_file = true;
  } native_campaign;
  struct Delays {
    NativeDelay start = NativeDelay::frames(1);         // set-up to the start messages
    NativeDelay shown = NativeDelay::frames(1);         // show to the shown message
    NativeDelay closed = NativeDelay::frames(2);        // shown message to the closed message
    NativeDelay popup_closed = NativeDelay::frames(2);  // promotion stand, privacy settings
  } delays;
  std::vector<NativeTimelineEntry> timeline;

  // The remote value of a key, or nullopt.
  const std::string* remote_value(std::string_view key) const;
  void set_remote_value(std::string key, std::string value);

  // Points the "gameServices" section's service addresses at a game server.
  void point_at_game_server(const std::string& url);

  static engine::OrderedJson default_configurations();
  static std::vector<std::pair<std::string, std::string>> default_remote_values();
  static std::vector<std::pair<std::string, std::string>> default_files();
};

// Reads the settings from text; `origin` names the source in log lines.
NativeSettings parse_native_settings(std::string_view text, std::string_view origin);
// Applies the members of `changes` (an object of settings members) to `settings`, as a
// timeline's "set" does; wrong members are logged and left as they were.
void apply_native_settings(const engine::OrderedJson& changes, NativeSettings& settings, std::string_view origin);
// Reads the settings file. An empty path gives the defaults; a missing or unreadable file and
// a malformed one are logged and give the defaults.
NativeSettings load_native_settings(const std::filesystem::path& path);

}  // namespace stand_ins
