/*
 * Records log lines and lets the cloud tests check an archive with a tool that shares no code with
 * the archive writer. KeptLogger stores each line with its level, for exact or partial matching,
 * while unzip_output writes the bytes to a temporary file, runs the system's unzip on it and
 * returns what it printed.
 */
#pragma once
// A logger that keeps its lines, and archive helpers for the cloud tests.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "session_state/CloudUtils.h"
#include "session_state/interfaces.h"

namespace cloud_test {

using Quillfen::GameServices::SessionState::ILogger;
using Quillfen::GameServices::SessionState::LogLevel;
using Quillfen::GameServices::SessionState::Internal::CloudUtils;

class KeptLogger : public ILogger {
 public:
  std::vector<std::pair<LogLevel, std::string>> lines;
  void Log(LogLevel level, const std::string& message) override { lines.emplace_back(level, message); }
  bool has(LogLevel level, const std::string& text) const {
    for (const auto& [l, t] : lines)
      if (l == level && t == text) return true;
    return false;
  }
  bool mentions(const std::string& part) const {
    for (const auto& [l, t] : lines)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

inline CloudUtils::Bytes bytes_of(const std::string& s) { return CloudUtils::Bytes(s.begin(), s.end()); }

// What an outside tool prints for the archive: `unzip <args> <file>`.
inline std::string unzip_output(const CloudUtils::Bytes& archive, const std::string& args) {
  // The address of the caller's archive goes into the name, so two archives alive at once in this
  // process get different files.
  auto path = std::filesystem::temp_directory_path() /
              ("frothwick-cloud-" + std::to_string(reinterpret_cast<std::uintptr_t>(&archive)) + ".zip");
  {
    // The inner block closes the stream, and so flushes it, before unzip opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  std::string command = "unzip " + args + " '" + path.string() + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

}  // namespace cloud_test
