// A localization table file on any bytes, read by the game's localization manager.
#include <fstream>

#include "engine/core/engine.h"
#include "game/settings/LocalizationManager.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::QuietLog();
  // Made on the first input and kept for the life of the process, so later inputs load into the
  // same manager.
  static engine::Engine* const host = new engine::Engine();
  static LocalizationManager* const manager = host->create_object("LocalizationManager")->add_component<LocalizationManager>();
  const auto file = fuzz_support::ScratchFolder() / "localization.json";
  {
    // The inner scope closes the stream, so the bytes are written out before the manager opens the
    // file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  manager->LoadLocalizedText(file);
  manager->GetLocalizedValue("play");
  return 0;
}
