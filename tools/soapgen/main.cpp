// soapgen: writes every bar bundle into a folder (by default the project's
// content/assets/AssetBundles) and the soap maker's bundles into "SoapMaker" beside it, or with
// --check compares the folders with what it would write.
//
//   soapgen [--check] [folder]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/soapgen/soapgen.h"

#ifndef FROTHWICK_SOURCE_DIR
// Used when the build defines no source folder; the default output path is then relative to the
// directory the program is started in.
#define FROTHWICK_SOURCE_DIR "."
#endif

int main(int argc, char** argv) {
  bool check = false;
  std::filesystem::path folder = std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets" / "AssetBundles";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") check = true;
    else if (a == "--help" || a == "-h") {
      std::puts("usage: soapgen [--check] [folder]");
      return 0;
    } else folder = a;
  }
  int differences = 0;
  const std::filesystem::path soap_maker_folder = folder.parent_path() / "SoapMaker";
  if (!check) std::filesystem::create_directories(folder);
  if (!check) std::filesystem::create_directories(soap_maker_folder);
  std::vector<std::pair<std::filesystem::path, soapgen::BundleFile>> files;
  // std::move is just a cast here: the pair is built after both arguments are evaluated, so the
  // name is read before the file's contents are taken.
  for (soapgen::BundleFile& f : soapgen::generate_all()) files.emplace_back(folder / f.name, std::move(f));
  for (soapgen::BundleFile& f : soapgen::generate_soap_maker()) files.emplace_back(soap_maker_folder / f.name, std::move(f));
  for (const auto& [path, f] : files) {
    if (check) {
      std::ifstream in(path, std::ios::binary);
      std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A file that cannot be opened reads as empty. The marker byte makes it count as different
      // even if the expected text were empty too.
      if (!in.good() && have.empty()) have.assign(1, '\x01');
      if (have != f.text) {
        std::fprintf(stderr, "differs: %s\n", path.string().c_str());
        ++differences;
      }
      continue;
    }
    // The text goes to a temporary name first and is renamed once the stream has closed, so a
    // failed write leaves the earlier bundle as it was.
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << f.text;
      if (!out.good()) {
        std::fprintf(stderr, "cannot write %s\n", tmp.string().c_str());
        return 1;
      }
    }
    std::filesystem::rename(tmp, path);
  }
  if (check && differences) return 1;
  return 0;
}
