// frothwick-userpool: the user-pool stand-in as a program of its own.
//   frothwick-userpool --settings FILE [--port N] [--journal FILE]
// Prints "listening on http://127.0.0.1:<port>/" and serves until it is stopped.
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include <iostream>
#include <string>

#include "stand_ins/userpool/user_pool_server.h"

namespace {
// A signal handler may write a volatile sig_atomic_t; the loop in main reads it after each
// wake-up.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::string settings_path, journal_path;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag given last, without its value, fails the i + 1 test and ends in the usage message
    // with exit code 2.
    if (arg == "--settings" && i + 1 < argc) {
      settings_path = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--journal" && i + 1 < argc) {
      journal_path = argv[++i];
    } else {
      std::cerr << "usage: frothwick-userpool --settings FILE [--port N] [--journal FILE]\n";
      return 2;
    }
  }
  // With no file the defaults apply, including a random signing key that no other process knows.
  std::optional<stand_ins::IdentitySettings> settings =
      settings_path.empty() ? stand_ins::parse_identity_settings("{}") : stand_ins::load_identity_settings(settings_path);
  if (!settings) return 1;
  stand_ins::UserPoolServer server(std::make_shared<stand_ins::IdentityDirectory>(*settings));
  // Set before start() so that the first request is already written to the file.
  if (!journal_path.empty()) server.set_journal_file(journal_path);
  if (!server.start(port)) {
    std::cerr << "cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  // The real port is known only after start(), so with port 0 this line tells the caller where to
  // connect. std::endl flushes it at once, even into a pipe.
  std::cout << "listening on " << server.url() << std::endl;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  while (!g_stop) pause();
  server.stop();
  return 0;
}
