// The engine's stored preferences file (prefs.json) on any bytes.
#include <fstream>

#include "engine/storage/paths.h"
#include "engine/storage/prefs.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  static const bool ready = [] {
    // Set once, before file_path() is asked for, so the file lands in the scratch folder.
    engine::Paths::set_persistent_data_path(fuzz_support::ScratchFolder());
    return true;
  }();
  (void)ready;
  {
    std::ofstream out(engine::Prefs::file_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Comes after the write, so the reads below load this input and not values an earlier one left
  // in memory.
  engine::Prefs::reset_for_tests();
  engine::Prefs::get_int("session_state_data_index", -1);
  engine::Prefs::get_float("mystery_box_progress", 0);
  engine::Prefs::get_string("qf_installation_id", "");
  return 0;
}
