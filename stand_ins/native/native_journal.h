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
#include <cstdint>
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
  // Entries are kept in memory; with a path they are also written there, one line each (the
  // file is replaced when the journal opens it).
  explicit NativeJournal(const std::filesystem::path& file = {});

  void record_call(std::string_view target, std::string_view method, const engine::native::NativeArgs& args,
                   const engine::native::NativeValue& result);
  void record_message(std::string_view object, std::string_view method, std::string_view arg);
  // A change of the stand-in's answers from its timeline: {"kind":"settings","set":{...}}.
  void record_settings_change(const engine::OrderedJson& set);

  const std::vector<engine::OrderedJson>& entries() const { return entries_; }
  std::vector<engine::OrderedJson> calls() const;
  std::vector<engine::OrderedJson> calls(std::string_view method) const;
  std::vector<engine::OrderedJson> messages() const;
  std::vector<engine::OrderedJson> messages(std::string_view method) const;
  void clear() { entries_.clear(); }

  static engine::OrderedJson to_json(const engine::native::NativeValue& value);

 private:
  void append(engine::OrderedJson entry);

  std::vector<engine::OrderedJson> entries_;
  std::ofstream file_;
  std::uint64_t seq_ = 0;
};

}  // namespace stand_ins
