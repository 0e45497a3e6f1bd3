// frothwick-server: the stand-in game server as a program of its own, for local play.
//   frothwick-server [--port P] [--script FILE] [--journal FILE] [--uploads DIR]
// Prints its address on the first line of standard output and answers until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "stand_ins/server/game_server.h"

namespace {

// The handler does nothing but set this flag, as very little is allowed inside a signal handler;
// the loop in main() does the actual stopping.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

int usage(int code) {
  std::fputs(
      "usage: frothwick-server [options]\n"
      "  --port P         port on 127.0.0.1 (0 or missing: any free port)\n"
      "  --script FILE    the server's script (JSON: answers, tokens, accounts, scripted routes)\n"
      "  --journal FILE   write the journal of requests there (JSON lines)\n"
      "  --uploads DIR    also keep uploaded records in this folder\n"
      "  --identity FILE  the identity settings shared with frothwick-userpool (signing key, accounts)\n"
      "  --help           this text\n",
      code == 0 ? stdout : stderr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string script_path;
  std::string identity_path;
  stand_ins::GameServer::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Moves `i` on to the value, so the loop's own step then goes to the next option. `a` was
    // taken earlier and still names the option.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Tested before value() is called, because help takes no value.
    if (a == "--help" || a == "-h") return usage(0);
    const char* v = value();
    if (!v) {
      std::fprintf(stderr, "frothwick-server: %s needs a value\n", argv[i]);
      return usage(2);
    }
    if (a == "--port") {
      char* end = nullptr;
      long p = std::strtol(v, &end, 10);
      // Text after the digits is refused, so "80x" fails at the "x". The range is checked while
      // the number is still a long, before it is narrowed.
      if (*end != '\0' || p < 0 || p > 65535) {
        std::fprintf(stderr, "frothwick-server: --port takes 0 to 65535\n");
        return 2;
      }
      port = static_cast<int>(p);
    } else if (a == "--script") {
      script_path = v;
    } else if (a == "--journal") {
      options.journal_path = v;
    } else if (a == "--uploads") {
      options.uploads_dir = v;
    } else if (a == "--identity") {
      identity_path = v;
    } else {
      std::fprintf(stderr, "frothwick-server: unknown option %s\n", argv[i]);
      return usage(2);
    }
  }
  // Failures to open the journal, read the settings or listen end here as one line and exit code
  // 1; wrong usage gives 2.
  try {
    stand_ins::GameServer server(options);
    // Script and identity are loaded before start(), so the first request already meets them.
    if (!script_path.empty()) {
      std::ifstream in(script_path);
      if (!in) throw std::runtime_error("cannot read the script " + script_path);
      std::stringstream text;
      text << in.rdbuf();
      server.load_script_text(text.str());
    }
    if (!identity_path.empty()) {
      auto settings = stand_ins::load_identity_settings(identity_path);
      if (!settings) throw std::runtime_error("cannot use the identity settings " + identity_path);
      server.use_identity(std::make_shared<stand_ins::IdentityDirectory>(*settings));
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    server.start(port);
    // std::endl flushes, so a program reading this through a pipe learns the address at once,
    // which it needs when the port was chosen freely.
    std::cout << server.base_url() << std::endl;
    // The flag is looked at about every 100 milliseconds, which bounds the wait after an interrupt
    // even if another thread received the signal.
    while (!g_stop) {
      struct timespec ts {0, 100'000'000};
      nanosleep(&ts, nullptr);
    }
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frothwick-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
