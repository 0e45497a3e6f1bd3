// A slot file as the session state reads it into the game's record: digest, gzip, JSON, the
// record's layout and its range checks.
#include <fstream>

#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "foundation/storage/StorageData.h"
#include "session_state/session_state_plugin.h"
#include "session_state/sinks.h"
#include "tests/fuzz/fuzz_support.h"

namespace SS = Quillfen::GameServices::SessionState;

// Each input becomes slot 0 on disk and is then loaded through the ordinary session state calls,
// so the bytes take the same path as a real record. Registration and the scratch folder are set up
// once per process, while the slot file, the preferences and the plugin are renewed for each
// input, so that no loaded record carries over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  static const bool ready = [] {
    engine::Paths::set_persistent_data_path(fuzz_support::ScratchFolder());
    std::filesystem::create_directories(fuzz_support::ScratchFolder() / "session_state");
    SS::register_session_state_content();
    return true;
  }();
  (void)ready;
  const auto slot = fuzz_support::ScratchFolder() / "session_state" / "storage_data.0";
  std::filesystem::remove(slot.string() + ".damaged");
  {
    // The inner scope closes the stream, so the bytes are written out before Load opens the slot.
    std::ofstream out(slot, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::Prefs::reset_for_tests();
  engine::Prefs::set_int("session_state_data_index", 0);
  SS::SessionStatePlugin::ResetForTests();
  SS::SessionStateConfig config;
  config.ProfileTemplate = SS::ProfileDefs::Production;
  config.DataSerializer = std::make_shared<JsonDataSerializer>();
  SS::SessionStatePlugin::Init(&config, nullptr, "{}");
  SS::SessionStatePlugin::Load<Game::Storage::StorageData>();
  return 0;
}
