// The soap maker's bundles: the committed files are what the generator writes, and the shape
// bars draw every piece with the two materials the editor replaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/core/bundle.h"
#include "engine/render/material.h"
#include "tools/soapgen/soapgen.h"

namespace {

// The root is a macro fixed at compile time, so the test reads the committed files in the source
// tree.
std::filesystem::path folder() { return std::filesystem::path(FROTHWICK_SOURCE_DIR) / "content" / "assets" / "SoapMaker"; }

std::string read_file(const std::filesystem::path& p) {
  // Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file
  // that can't be opened yields an empty string, so a missing file fails the comparison just as a
  // changed one does.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The check runs both ways: the first loop finds files that are missing or differ, and the second
// finds files on disk that the generator doesn't produce.
TEST(SoapMakerBundles, CommittedFilesAreWhatTheGeneratorWritesAndNothingElse) {
  const auto files = soapgen::generate_soap_maker();
  std::set<std::string> names;
  for (const auto& f : files) {
    // Comparing inside EXPECT_TRUE keeps a failure to one line with the file's name, where
    // EXPECT_EQ would print both contents.
    EXPECT_TRUE(read_file(folder() / f.name) == f.text) << f.name << " differs: run build/tools/soapgen";
    names.insert(f.name);
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder()))
    EXPECT_TRUE(names.count(entry.path().filename().string())) << "not made by the generator: " << entry.path();
  EXPECT_EQ(files.size(), 1u + 15u);  // the palette and fifteen shapes
}

TEST(SoapMakerBundles, PaletteAndShapesHoldWhatTheEditorReads) {
  auto palette = engine::AssetBundle::load(folder() / "soapmaker");
  // The assertion stops the test here, since the lines below dereference the palette.
  ASSERT_TRUE(palette);
  for (const char* m : {"mat1", "mat2"}) {
    auto mat = palette->material(m);
    ASSERT_TRUE(mat) << m;
    for (const char* p : {"_Color", "_Shininess", "_SpecColor"}) EXPECT_TRUE(mat->has_property(p)) << m << " " << p;
  }
  for (int n = 1; n <= 12; ++n) {
    EXPECT_TRUE(palette->material("back" + std::to_string(n)));
    EXPECT_TRUE(palette->material("dot" + std::to_string(n)));
  }
  for (int n = 1; n <= 21; ++n) EXPECT_TRUE(palette->material("pattern" + std::to_string(n)));
  for (int n = 1; n <= 15; ++n) {
    const std::string name = soapgen::shape_name(n);
    auto bundle = engine::AssetBundle::load(folder() / soapgen::bundle_file_name(name));
    // The null test must come first, because has() is called on the loaded bundle. Each shape
    // carries its own mat1 and mat2 beside those of the palette.
    ASSERT_TRUE(bundle && bundle->has(name + ".prefab")) << name;
    EXPECT_TRUE(bundle->material("mat1") && bundle->material("mat2")) << name;
  }
}
