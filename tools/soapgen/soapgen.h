#pragma once
// The bar generator: every bar template the spawner can ask for, as asset-bundle files.
//
// Regular bars "Soap1" to "Soap119", the glitter bars "Soap1_glitter" to "Soap10_glitter" and
// the bonus bars "Soap_bonus1" and "Soap_bonus2" hold six layers of pieces with their top
// planes; the peeling bars "Soap_peel1" to "Soap_peel7" hold eight peel strips. Each goes into
// its own bundle named in lower case, beside the common bundle "common". The output depends on
// nothing but this code: the same build writes the same bytes.
#include <string>
#include <vector>

namespace soapgen {

struct BundleFile {
  std::string name;  // file name under AssetBundles/, lower case
  std::string text;  // the bundle, compact JSON and a final newline
};

// Every bundle, in a fixed order.
std::vector<BundleFile> generate_all();
// The soap maker's bundles (its palette and shape bars), which go into the folder "SoapMaker"
// beside "AssetBundles".
std::vector<BundleFile> generate_soap_maker();

// Geometry shared with the game and its tests.
inline constexpr float kLayerThickness = 0.3f;  // height of one layer
inline constexpr int kLayers = 6;
inline constexpr int kRegularBars = 119;
inline constexpr int kBonusBars = 2;
inline constexpr int kPeelBars = 7;
inline constexpr int kGlitterBars = 10;
inline constexpr int kPeelStrips = 8;
// The soap maker: shape bars "SoapShape1".."SoapShape15" (pieces with the two materials "mat1"
// and "mat2"), and the palette bundle "soapmaker".
inline constexpr int kSoapMakerShapes = 15;
inline constexpr int kSoapMakerColors = 12;
inline constexpr int kSoapMakerPatterns = 21;
// The name of the template of a kind and number, and of its bundle file.
std::string regular_name(int n);  // "Soap12"
std::string bonus_name(int n);    // "Soap_bonus1"
std::string peel_name(int n);     // "Soap_peel3"
std::string glitter_name(int n);  // "Soap4_glitter"
std::string shape_name(int n);    // "SoapShape7"
std::string bundle_file_name(const std::string& template_name);  // lower case

}  // namespace soapgen
