#pragma once
// The program's main job: a scripted finger plays the game level after level, as a player
// would, and a transcript tells what happened.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {
class Button;
class ScriptedFinger;
class Button;
}
namespace stand_ins {
class NativeServiceLayer;
}

namespace frothwick {

struct AutoplaySummary {
  int levels_completed = 0;
  int regular = 0, bonus = 0, peeling = 0;
  int designed = 0;  // bars of the soap maker, not counted as regular
  int layers = 0;
  int keys = 0;
  int ads_shown = 0, ads_refused = 0;
  int saves = 0;
  int coins_start = 0, coins_end = 0;
  int bubbles_popped = 0, bubbles_tapped = 0;
  int timed_awards = 0;
  int level_no = 0, level_no_overall = 0;
  bool stuck = false;
};

class Autoplay : public engine::Component {
 public:
  using Out = std::function<void(const std::string&)>;

  Autoplay(int levels, Out out, std::shared_ptr<engine::ScriptedFinger> finger, stand_ins::NativeServiceLayer* layer);

  void start() override;
  void update() override;
  void on_destroy() override;

  bool finished() const { return finished_; }
  // The start-up demanded an update: the game never started.
  bool stopped_by_mandatory_update() const { return mandatory_update_; }
  const AutoplaySummary& summary() const { return summary_; }
  void print_summary();

 private:
  void line(const std::string& text);
  void watch_values();
  void watch_journal();
  bool handle_window(engine::Object& window);
  // The opened mystery box: tap it open, wait for what it holds, take the doubling video on
  // some boxes, then tap to go on. Null when nothing is to be pressed now.
  engine::Button* box_pick(engine::Object& box, const std::vector<engine::Button*>& buttons, bool& wait);
  bool handle_update_popups(double now);
  void cut_pass();
  // The bubble bonus and the timed reward event: one bubble a layer is tapped (the rest pop as
  // the bar moves on), and a ready timed award is claimed, opened and collected.
  bool tap_bubble();
  void play_timed_event();
  void finish(bool stuck);

  int levels_wanted_;
  Out out_;
  std::shared_ptr<engine::ScriptedFinger> finger_;
  stand_ins::NativeServiceLayer* layer_;
  std::vector<engine::Subscription> subscriptions_;
  AutoplaySummary summary_;
  std::size_t journal_seen_ = 0;
  int last_coins_ = -1;
  int last_keys_ = -1;
  int last_slot_ = -2;
  int layer_in_level_ = 0;
  double last_progress_time_ = 0;
  double finish_after_ = -1;
  // The last press, so that a window still on screen while its choice plays out is not pressed
  // again and again.
  std::string last_press_;
  double last_press_time_ = -1e9;
  double idle_window_since_ = -1;
  // Chest boxes already opened in the chest now shown.
  std::vector<engine::Ref<engine::Object>> opened_;
  engine::Ref<engine::Object> opened_in_;
  // The mystery box now shown and what has been done with it.
  engine::Ref<engine::Object> box_;
  double box_tapped_at_ = -1;
  double box_revealed_at_ = -1;
  double box_doubled_at_ = -1;
  bool box_decided_ = false;
  // Decides which boxes get the doubling video; drawn from the run's seed.
  std::mt19937_64 choices_;
  int tapped_on_layer_ = -1;
  int probed_layer_ = -1;
  engine::Ref<engine::Component> timed_manager_;
  engine::Ref<engine::Component> timed_widget_;  // the widget last told of
  double timed_press_time_ = -1e9;
  bool finished_ = false;
  bool mandatory_update_ = false;
  int mandatory_presses_ = 0;
  bool level_running_ = false;
  // The last "level started" line: a bar put on the table again before any layer was cut (the
  // first-run tutorial's demo bar, then the player's) is the same level and is told once.
  std::string last_start_line_;
  // Now and then a level starts with a look at the knife panel, opened from the HUD.
  bool knife_panel_due_ = false;
  bool open_knife_panel();
  // The soap maker: whether this results panel's offer was weighed, the editor's open state,
  // and the step of the panel on show (0 reward video, 1 tile, 2 done).
  bool handle_soap_maker(engine::Object& window, std::vector<engine::Button*>& buttons, engine::Button*& pick);
  bool weigh_soap_offer(engine::Object& window);  // true when the offer is taken
  engine::Ref<engine::Object> offer_weighed_in_;
  bool soap_editor_open_ = false;
  std::string soap_panel_;
  int soap_stage_ = 0;
  int soap_draw(int n);
};

}  // namespace frothwick
