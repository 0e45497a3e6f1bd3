#pragma once
// The stand-in native layer's journal: one JSON object per line for every call it received and
// every message it sent, in order.
//
//   {"seq":1,"frame":3,"time":0.05,"kind":"call","target":"com.wexmoor...QVPCommunicationInterface",
//    "method":"getInstance","args":[],"result":{"object":"QVPCommunicationInterface#1"}}
//   {"seq":9,"frame":4,"time":0.0667,"kind":"message","object":"QVPluginsGameObject",
//    "method":"RemoteConfigReady","arg":"{...}"}
//   {"seq":40,"frame":600,"time":10.0,"kind":"settings","set":{"back_key_consumed":true}}
//
// Arguments and results are JSON values: null, booleans, numbers, texts, and native objects as
// {"object": "<class>#<id>"}. "frame" and "time" are the engine's frame count and real time when
// the entry was made (0 without a running engine).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/native_bridge.h"
#include "engine/support/json.h"

namespace stand_ins {

class NativeJournal {
 public:
  // The entries kept in memory: the last ones recorded, numbered from the first entry since the
  // journal opened (or was cleared). size() counts every entry recorded; only the indexes from
  // first_kept() on can be read, and iteration walks the kept ones in order.
  class Tail {
   public:
    using const_iterator = std::deque<engine::OrderedJson>::const_iterator;
    std::size_t size() const { return first_ + kept_.size(); }
    bool empty() const { return kept_.empty(); }
    std::size_t first_kept() const { return first_; }
    const engine::OrderedJson& operator[](std::size_t i) const { return kept_.at(i - first_); }
    const_iterator begin() const { return kept_.begin(); }
    const_iterator end() const { return kept_.end(); }

   private:
    friend class NativeJournal;
    std::deque<engine::OrderedJson> kept_;
    std::size_t first_ = 0;
  };

  // Enough for every test scene and for a reader polling each frame; older entries live in the
  // file only, so a long run's memory stays flat.
  static constexpr std::size_t kDefaultTail = 1024;

  // With a path every entry is written there, one line each, as it is made (the file is
  // replaced when the journal opens it); the last `tail` entries are kept in memory as well.
  explicit NativeJournal(const std::filesystem::path& file = {}, std::size_t tail = kDefaultTail);

  void record_call(std::string_view target, std::string_view method, const engine::native::NativeArgs& args,
                   const engine::native::NativeValue& result);
  void record_message(std::string_view object, std::string_view method, std::string_view arg);
  // A change of the stand-in's answers from its timeline: {"kind":"settings","set":{...}}.
  void record_settings_change(const engine::OrderedJson& set);

  const Tail& entries() const { return entries_; }
  std::vector<engine::OrderedJson> calls() const;
  std::vector<engine::OrderedJson> calls(std::string_view method) const;
  std::vector<engine::OrderedJson> messages() const;
  std::vector<engine::OrderedJson> messages(std::string_view method) const;
  // Forgets the kept entries and numbers the next one 0 again (the file keeps every line).
  void clear() { entries_ = Tail{}; }

  static engine::OrderedJson to_json(const engine::native::NativeValue& value);

 private:
  void append(engine::OrderedJson entry);

  Tail entries_;
  std::size_t tail_;
  std::ofstream file_;
  std::uint64_t seq_ = 0;
};

}  // namespace stand_ins
