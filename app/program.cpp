/*
 * Turns the command line into one run of the game and an exit code. The options are parsed first,
 * then the log, paths, random seed and native layer are set up, and only then is the engine made,
 * the content registered and the start-up scene loaded. From there the run either plays levels
 * through an Autoplay component or steps idle for a given time. On both paths the engine is shut
 * down before the native layer is uninstalled.
 */
#include "app/program.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "app/autoplay.h"
#include "app/program_log.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/storage/paths.h"
#include "engine/support/random.h"
#include "engine/core/scene.h"
#include "game/startup/SplashScreen.h"
#include "game/startup/StartupScene.h"
#include "game_services/core/ApplicationInfo.h"
#include "game_services/auth/SignInSampleScene.h"
#include "scenes/developer_scene.h"
#include "scenes/main_scene.h"
#include "session_state/profiles.h"
#include "session_state/sample.h"
#include "stand_ins/native/native_service_layer.h"
#include "engine/support/log.h"

namespace frothwick {

namespace {

// A negative number means that the option was not given; run_program tests the sign to choose what
// to do. Empty texts likewise leave the defaults in force.
struct Options {
  std::string data_dir;
  std::string native_settings;
  std::string journal;
  std::string scene;
  std::string log_file;
  std::string store_url;
  std::string app_version = Quillfen::GameServices::Core::ApplicationInfo::kDefaultVersion;
  std::string package_id = Quillfen::GameServices::Core::ApplicationInfo::kDefaultPackageId;
  ProgramLogLevel log_level = ProgramLogLevel::Warning;
  long long seed = -1;
  long long frames = -1;
  double seconds = -1;
  int autoplay = -1;
};

void print_usage() {
  std::printf(
      "usage: frothwick [options]\n"
      "  --data-dir DIR   the persistent-data folder\n"
      "  --seed N         seed of the random source\n"
      "  --native-settings FILE  settings of the stand-in native service layer\n"
      "  --journal FILE   where the stand-in native layer writes its journal (JSON lines)\n"
      "  --autoplay N     play N levels with a scripted finger and print the transcript\n"
      "  --frames N       without --autoplay: run the game N frames, idle, save and quit\n"
      "  --seconds S      without --autoplay: run the game S seconds of game time, idle, save and quit\n"
      "  --scene NAME     after the start-up, load the scene NAME instead of the main scene\n"
      "  --log FILE       write every log line (debug to error) with time stamps to FILE\n"
      "  --log-level L    lowest level shown on standard error: debug, info, warning (default), error\n"
      "  --store-url URL  the store page the update popups open (default: the package's page)\n"
      "  --app-version V  the application's version (default %s)\n"
      "  --package-id ID  the application's package identifier (default %s)\n"
      "  --help           this text\n",
      Quillfen::GameServices::Core::ApplicationInfo::kDefaultVersion,
      Quillfen::GameServices::Core::ApplicationInfo::kDefaultPackageId);
}

// The options that take a text as it is: the member each one sets, or null for any other.
std::string* text_option(Options& o, std::string_view name) {
  // Pairs each option with a pointer to the member it sets, so a new plain text option needs only
  // a row here and a line in the usage text.
  const std::pair<std::string_view, std::string Options::*> options[] = {
      {"--data-dir", &Options::data_dir}, {"--native-settings", &Options::native_settings}, {"--journal", &Options::journal},
      {"--scene", &Options::scene},       {"--log", &Options::log_file},
      {"--store-url", &Options::store_url}};
  for (const auto& [option, member] : options)
    if (name == option) return &(o.*member);
  return nullptr;
}

// False means that the program should end with `exit_code`: 0 after the help text, 2 after a bad
// option. Later options overwrite earlier ones of the same name.
bool parse(int argc, char** argv, Options& o, int& exit_code) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "frothwick: %s needs a value\n", name);
        return nullptr;
      }
      // Moves the loop's own index, so the value is not read as an option in the next round. A
      // value that looks like an option is taken as it is.
      return argv[++i];
    };
    auto number = [&](const char* text, auto& out) {
      char* end = nullptr;
      // The type of `out` picks the conversion: only a double, as for --seconds, may have a
      // fraction.
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(out)>, double>) out = std::strtod(text, &end);
      else out = std::strtoll(text, &end, 10);
      // The number has to reach the end of the text, so "12x" is refused rather than read as 12.
      if (!end || *end != '\0') {
        std::fprintf(stderr, "frothwick: not a number: %s\n", text);
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      print_usage();
      exit_code = 0;
      return false;
    } else if (std::string* text = text_option(o, a)) {
      const char* v = value(argv[i]);
      if (!v) return exit_code = 2, false;
      *text = v;
    } else if (a == "--app-version" || a == "--package-id") {
      const char* v = value(argv[i]);
      // Unlike the options in text_option(), these two refuse an empty text, which would replace a
      // default that is in use.
      if (!v || !*v) {
        std::fprintf(stderr, "frothwick: %s takes a non-empty text\n", a == "--app-version" ? "--app-version" : "--package-id");
        return exit_code = 2, false;
      }
      (a == "--app-version" ? o.app_version : o.package_id) = v;
    } else if (a == "--log-level") {
      const char* v = value("--log-level");
      auto level = v ? parse_log_level(v) : std::nullopt;
      if (!level) {
        std::fprintf(stderr, "frothwick: --log-level takes debug, info, warning or error\n");
        return exit_code = 2, false;
      }
      o.log_level = *level;
    } else if (a == "--seed") {
      const char* v = value("--seed");
      if (!v || !number(v, o.seed)) return exit_code = 2, false;
    } else if (a == "--autoplay") {
      const char* v = value("--autoplay");
      long long n = 0;
      // The range is checked on the wide type, so the cast to int below cannot lose anything.
      if (!v || !number(v, n) || n < 1 || n > 100000) {
        std::fprintf(stderr, "frothwick: --autoplay takes a number of levels from 1 to 100000\n");
        return exit_code = 2, false;
      }
      o.autoplay = static_cast<int>(n);
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v || !number(v, o.frames)) return exit_code = 2, false;
    } else if (a == "--seconds") {
      const char* v = value("--seconds");
      if (!v || !number(v, o.seconds)) return exit_code = 2, false;
    } else {
      std::fprintf(stderr, "frothwick: unknown option %s\n", argv[i]);
      print_usage();
      exit_code = 2;
      return false;
    }
  }
  return true;
}

void register_game_content() {
  Quillfen::GameServices::SessionState::register_session_state_content();
  main_scene::register_main_scene();
  startup_scene::register_startup_scene();
  developer_scene::register_developer_scene();
  Quillfen::GameServices::Sample::register_sign_in_sample_scene();
  Quillfen::GameServices::SessionState::Sample::register_session_state_sample_scene();
}

}  // namespace

int run_program(int argc, char** argv) {
  Options options;
  int exit_code = 0;
  // Nothing has been set up yet, so leaving here needs no clean-up.
  if (!parse(argc, argv, options, exit_code)) return exit_code;

  ProgramLog program_log;
  if (!program_log.open(options.log_file)) {
    std::fprintf(stderr, "frothwick: cannot write the log file %s\n", options.log_file.c_str());
    return 2;
  }
  program_log.set_stderr_level(options.log_level);
  // Attached before the native layer and the engine are made, so that messages from their set-up
  // can reach the log.
  program_log.attach();

  Quillfen::GameServices::Core::ApplicationInfo::SetVersion(options.app_version);
  Quillfen::GameServices::Core::ApplicationInfo::SetPackageId(options.package_id);
  if (!options.data_dir.empty()) engine::Paths::set_persistent_data_path(options.data_dir);
#ifdef FROTHWICK_CONTENT_DIR
  // The built-in folder is applied only when the environment variable is not set.
  if (!std::getenv("FROTHWICK_STREAMING_ASSETS")) engine::Paths::set_streaming_assets_path(FROTHWICK_CONTENT_DIR "/assets");
#endif
  // Has to come before Autoplay is made, since its choices are seeded from this source. Without
  // --seed the source is left as it is.
  if (options.seed >= 0) engine::Random::seed(static_cast<std::uint64_t>(options.seed));
  SplashScreen::SetStorePageUrl(options.store_url.empty() ? "market://details?id=" + options.package_id : options.store_url);

  // The phone path: the service layer talks to the stand-in native layer (unless its settings
  // pick the desktop stub).
  auto native_layer = stand_ins::install_native_layer(options.native_settings, options.journal);

  engine::Engine engine;
  engine.time().target_frame_rate = 60;
  register_game_content();
  // The program starts as the application does, in the start-up scene; it goes on to the main
  // scene, or to the scene --scene names.
  if (!options.scene.empty()) {
    // The registry can answer only after register_game_content(). Checking here reports a wrong
    // name at once instead of after the start-up scene.
    if (!engine::SceneRegistry::has(options.scene)) {
      std::fprintf(stderr, "frothwick: there is no scene named %s\n", options.scene.c_str());
      // The same order as at a normal end: the engine goes first, while the native layer is still
      // installed.
      engine.shutdown();
      stand_ins::uninstall_native_layer();
      return 2;
    }
    SplashScreen::SetNextScene(options.scene);
  }
  engine.load_scene(startup_scene::kSceneName);

  if (options.autoplay > 0) {
    // The transcript goes to standard output; the log to standard error and the log file.
    auto finger = std::make_shared<engine::ScriptedFinger>();
    engine::Input::set_driver(finger);
    engine::Object* host = engine.create_object("_Autoplay");
    // The player is made during the start-up scene and must survive the load of the scene that
    // follows it.
    engine.keep_across_loads(host);
    auto print = [](const std::string& text) {
      std::fputs(text.c_str(), stdout);
      std::fputc('\n', stdout);
    };
    Autoplay* autoplay = host->add_component<Autoplay>(options.autoplay, print, finger, native_layer.get());
    // The loop runs scene code that could destroy the component, so the reference is tested before
    // each use afterwards.
    engine::Ref<Autoplay> ref = autoplay;
    // A generous bound in frames: ten minutes of game time a level.
    const long long max_frames = 60LL * 600 * options.autoplay;
    // For 3 levels the bound is 60 * 600 * 3 = 108000 steps. It ends a run that keeps making
    // progress without completing its levels, which the stuck timer would not catch.
    for (long long i = 0; i < max_frames && !engine.quit_requested(); ++i) engine.step();
    const bool mandatory = ref && ref->stopped_by_mandatory_update();
    // A run that hit the bound has not finished and counts as stuck. The results are read and
    // printed before the shutdown, while the component still exists.
    bool stuck = !ref || !ref->finished() || ref->summary().stuck;
    if (ref && !mandatory) ref->print_summary();
    engine.shutdown();
    // Input holds the finger as its driver, so it is detached once the engine no longer steps.
    engine::Input::set_driver(nullptr);
    stand_ins::uninstall_native_layer();
    std::fflush(stdout);
    // The game can never go on past a mandatory update.
    if (mandatory) return 3;
    // 0 means that the wanted levels were played, 1 that the run fell short of them.
    return stuck ? 1 : 0;
  }

  // The game as it starts, left idle for the time asked; closing it saves the record.
  if (options.frames < 0 && options.seconds < 0) options.frames = 120;
  // If both limits are given, the frames win. With neither, the 120 frames set above are 2 s at 60
  // frames a second.
  if (options.frames >= 0) engine.run_frames(static_cast<int>(options.frames));
  else engine.run_seconds(options.seconds);
  // Both figures are read before the shutdown, so they describe the run itself.
  const long long frames = static_cast<long long>(engine.time().frame_count);
  const double seconds = engine.time().time;
  engine.shutdown();
  stand_ins::uninstall_native_layer();
  std::printf("frothwick: ran %lld frames, %.2f s of game time\n", frames, seconds);
  return 0;
}

}  // namespace frothwick
