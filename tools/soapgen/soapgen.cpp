/*
 * Builds the soap bundles as JSON text that comes out the same on each run. For layered bars,
 * generate_all and generate_soap_maker fill a BarPlan and pass it with a random generator to
 * standard_bundle; peel bars and the soap maker's palette have builders of their own. A builder
 * returns materials and assets, with prototypes where pieces repeat, and text_of turns the result
 * into one line. Generators are seeded from the bar's name, so bars do not affect each other, but
 * within a bar the order of draws is part of the output: a draw added early changes the later
 * values.
 */
#include "tools/soapgen/soapgen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/soap/physics_layers.h"

namespace soapgen {

namespace {

using J = nlohmann::ordered_json;

// A small generator of our own, so the output never depends on a library's distributions.
class Rng {
 public:
  // Hashes the seed the FNV-1a way, xor and then multiply for each byte. The cast keeps bytes
  // above 127 from being sign-extended where char is signed, which would give other bundles on
  // other platforms.
  explicit Rng(std::string_view seed) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    state_ = h;
  }
  // This is the splitmix64 step: the state moves on by a fixed amount and the result is a
  // scrambled copy of it. Overflow wraps, as unsigned arithmetic guarantees.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // can be 0 but never 1.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Chosen when the arguments are doubles; whole-number literals pick the int version above.
  // Swapping 15 for 15.0 in a call therefore changes the bundle.
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint64_t state_;
};

// Numbers are written rounded to 1/1000, without negative zeros.
double r3(double v) {
  double r = std::round(v * 1000.0) / 1000.0;
  // Rounding -0.0004 gives -0.0, which would be written with its sign; adding 0.0 turns it into
  // plain zero.
  return r + 0.0;
}
J vec(double x, double y, double z) { return J::array({r3(x), r3(y), r3(z)}); }
J rgba(double r, double g, double b, double a = 1.0) { return J::array({r3(r), r3(g), r3(b), r3(a)}); }

// A colour from hue (0..1), saturation and value.
J hsv(double h, double s, double v, double a = 1.0) {
  // Wraps the hue into one turn, so callers may add offsets freely: 1.2 becomes 0.2 and -0.1
  // becomes 0.9.
  h = h - std::floor(h);
  const double i = std::floor(h * 6.0);
  const double f = h * 6.0 - i;
  // The top layer of a bonus bar has hue 0.135, saturation 0.8 and value 0.9: sector 0, f = 0.81,
  // p = 0.18 and t = 0.9 * (1 - 0.19 * 0.8) = 0.763, which gives the gold (0.9, 0.763, 0.18).
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(i) % 6) {
    case 0: return rgba(v, t, p, a);
    case 1: return rgba(q, v, p, a);
    case 2: return rgba(p, v, t, a);
    case 3: return rgba(p, q, v, a);
    case 4: return rgba(t, p, v, a);
    default: return rgba(v, p, q, a);
  }
}

J material(J color, std::string_view shader = "Standard") {
  J m;
  m["shader"] = shader;
  m["color"] = std::move(color);
  return m;
}

J renderer(std::string_view mesh, std::string_view mat) {
  return J{{"type", "MeshRenderer"}, {"mesh", mesh}, {"material", mat}};
}

enum class Shape { Block, Oval, Bevel, Pebble, Wave };
// The order is part of the output: plan_regular draws an index from 0 to 4 and the soap maker
// takes (n - 1) % 5. A new shape needs those numbers changed as well.
constexpr Shape kShapes[] = {Shape::Block, Shape::Oval, Shape::Bevel, Shape::Pebble, Shape::Wave};

struct BarPlan {
  std::string name;
  Shape shape = Shape::Block;
  int nx = 4, nz = 3;       // grid of pieces per layer
  double dx = 0.35, dz = 0.35;
  double hue = 0, sat = 0.5;
  bool glitter = false;
  bool bonus = false;
  bool soap_maker = false;  // pieces draw with the soap maker's two materials
};

// Which grid cells of layer k (1 = top) hold a piece.
bool in_shape(const BarPlan& p, int layer, int i, int j) {
  // Cell centres are mapped to the range -1 to 1 on both axes; with four columns they lie at
  // -0.75, -0.25, 0.25 and 0.75.
  const double u = ((i + 0.5) / p.nx) * 2 - 1, v = ((j + 0.5) / p.nz) * 2 - 1;
  switch (p.shape) {
    case Shape::Block: return true;
    // On the 7 by 4 grid of a bonus bar this drops just the four corners (0.735 + 0.563 = 1.297)
    // and leaves 24 cells.
    case Shape::Oval: return u * u + v * v <= 1.2;
    case Shape::Bevel: return !((i == 0 || i == p.nx - 1) && (j == 0 || j == p.nz - 1));
    case Shape::Pebble: {
      // Narrower toward the top.
      const double scale = 0.7 + 0.06 * (layer - 1);
      // The limit is 2 * scale * scale: 0.98 for layer 1 and about 1.16 for layer 2.
      return u * u + v * v <= 1.25 * scale * scale * 1.6;
    }
    // Drops every second cell of the last row, the odd columns in layer 1 and the even ones in
    // layer 2, so the edge is staggered.
    case Shape::Wave: return !(j == p.nz - 1 && (i % 2 == layer % 2));
  }
  return true;
}

// The order, column by column, fixes both the order of the pieces and which cell a coin's random
// index means.
std::vector<std::pair<int, int>> cells(const BarPlan& p, int layer) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < p.nx; ++i)
    for (int j = 0; j < p.nz; ++j)
      if (in_shape(p, layer, i, j)) out.emplace_back(i, j);
  return out;
}

// The two source materials of the soap maker, with the four properties its shader takes.
J soap_maker_materials() {
  J m1 = material(rgba(1, 1, 1), "Custom/SoapMaker");
  m1["floats"] = J{{"_Shininess", 0.01}};
  m1["colors"] = J{{"_SpecColor", rgba(0.5, 0.5, 0.5, 1)}, {"_MainTex_ST", rgba(1, 1, 0, 0)}};
  J m2 = material(rgba(1, 1, 1), "Custom/SoapMaker");
  m2["floats"] = J{{"_Shininess", 0.313}};
  m2["colors"] = J{{"_SpecColor", rgba(0, 0, 0, 1)}, {"_MainTex_ST", rgba(4, 4, 0, 0)}};
  return J{{"mat1", std::move(m1)}, {"mat2", std::move(m2)}};
}

// Layer 1 is the highest and the bar stands on y = 0, so the lowest layer's top is one thickness
// up.
double top_of_layer(int k) { return (kLayers + 1 - k) * kLayerThickness; }

// Goes on drawing from the generator that may already have made the plan: one draw for the tilt,
// one for the end piece, and three a layer for coins if the bar is a bonus. Names tie the parts
// together, so materials, prototypes and children must be renamed in step with what refers to
// them.
J standard_bundle(const BarPlan& p, Rng& rng) {
  const double length = p.nx * p.dx, width = p.nz * p.dz, t = kLayerThickness;
  J doc;
  doc["bundle"] = bundle_file_name(p.name);
  doc["version"] = 1;

  J mats = J::object();
  for (int k = 1; k <= kLayers; ++k) {
    J m = material(hsv(p.hue + 0.015 * k, p.sat, 0.95 - 0.05 * k), p.glitter ? "Custom/Glitter" : "Custom/Soap");
    m["floats"] = J{{"_Shininess", r3(p.glitter ? 0.9 : 0.3 + 0.05 * k)}};
    if (p.glitter) m["colors"] = J{{"_SpecColor", rgba(1, 1, 1, 1)}};
    mats["L" + std::to_string(k)] = std::move(m);
  }
  mats["plane"] = material(hsv(p.hue, p.sat * 0.5, 1.0, 0.35), "Transparent/Diffuse");
  mats["face"] = material(rgba(0.2, 0.15, 0.15), "Unlit/Texture");
  mats["end"] = material(hsv(p.hue + 0.5, p.sat, 0.8));
  if (p.bonus) mats["coin"] = material(rgba(1, 0.8, 0.1), "Custom/Gold");
  if (p.soap_maker) {
    const J pair = soap_maker_materials();
    for (auto it = pair.begin(); it != pair.end(); ++it) mats[it.key()] = it.value();
  }
  doc["materials"] = std::move(mats);

  // One prototype per layer: what every piece of that layer shares.
  J protos = J::object();
  // Pieces are 4% smaller than their cell, which leaves a gap between neighbours: a 0.35 cell
  // holds a 0.336 piece.
  for (int k = 1; k <= kLayers; ++k) {
    protos["p" + std::to_string(k)] = J{
        {"name", "Cube"},
        {"tag", "box"},
        {"layer", SoapPhysicsLayers::bar_layer(k)},
        {"scale", vec(p.dx * 0.96, t * 0.96, p.dz * 0.96)},
        {"components",
         J::array({J{{"type", "BoxCollider"}},
                   J{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", true},
                     {"constraints", static_cast<unsigned>(126)}},
                   p.soap_maker ? J{{"type", "MeshRenderer"}, {"mesh", "Cube"}, {"materials", J::array({"mat1", "mat2"})}}
                                : renderer("Cube", "L" + std::to_string(k))})}};
  }
  if (p.bonus) {
    protos["coin"] = J{
        {"name", "Coin"},
        {"tag", "coin"},
        {"layer", SoapPhysicsLayers::Default},
        {"components", J::array({J{{"type", "SphereCollider"}, {"radius", 0.12}, {"isTrigger", true}},
                                 J{{"type", "Key"}, {"key_template", "CoinIcon"}, {"obj", "./Model"},
                                   {"particleEffect", "./Effect"}}})},
        {"children", J::array({J{{"name", "Model"}, {"scale", vec(0.2, 0.04, 0.2)},
                                 {"components", J::array({renderer("Coin", "coin")})}},
                               J{{"name", "Effect"}, {"active", false}}})}};
  }
  doc["prototypes"] = std::move(protos);

  J root;
  root["name"] = p.name;
  // In this JSON library a braced list of pairs that start with a string becomes an object; lists
  // that must stay arrays go through J::array.
  J hcs{{"type", "HandleCuttedSoap"}};
  for (int k = 1; k <= kLayers; ++k) hcs["obj_layer" + std::to_string(k)] = "layer" + std::to_string(k);
  for (int k = 1; k <= kLayers; ++k) hcs["plane" + std::to_string(k)] = "Plane" + std::to_string(k);
  hcs["smiley_anim"] = "Face";
  hcs["target_rotx"] = r3(rng.range(-20.0, -8.0));
  hcs["rot_speed"] = 0.6;
  root["components"] = J::array({std::move(hcs), J{{"type", "MeshCheck"}}});

  J children = J::array();
  for (int k = 1; k <= kLayers; ++k) {
    J layer;
    layer["name"] = "layer" + std::to_string(k);
    layer["position"] = vec(0, top_of_layer(k) - t / 2, 0);
    J pieces = J::array();
    // The first layer carries the gloss of the top surface as one more child: it is no piece.
    if (k == 1)
      pieces.push_back(J{{"name", "Shine"},
                         {"position", vec(0, t / 2 + 0.001, 0)},
                         {"scale", vec(length, 1, width)},
                         {"components", J::array({renderer("Plane", "plane")})}});
    const std::string proto = "p" + std::to_string(k);
    for (auto [i, j] : cells(p, k)) {
      // Centres the grid on the origin: four columns of 0.35 run from -0.525 to 0.525. Dividing by
      // 2.0 keeps the half step of an even count.
      const double x = (i - (p.nx - 1) / 2.0) * p.dx, z = (j - (p.nz - 1) / 2.0) * p.dz;
      pieces.push_back(J{{"proto", proto}, {"position", vec(x, 0, z)}});
    }
    layer["children"] = std::move(pieces);
    children.push_back(std::move(layer));
  }
  for (int k = 1; k <= kLayers; ++k) {
    children.push_back(J{{"name", "Plane" + std::to_string(k)},
                         {"position", vec(0, top_of_layer(k), 0)},
                         {"scale", vec(length + 0.1, 1, width + 0.1)},
                         {"components", J::array({renderer("Plane", "plane")})}});
  }
  children.push_back(J{{"name", "Face"},
                       {"position", vec(0, 3 * t, -width / 2 - 0.02)},
                       {"scale", vec(0.6, 0.4, 1)},
                       {"components", J::array({renderer("Quad", "face"), J{{"type", "Animator"}, {"controller", "SoapFace"}}})}});
  children.push_back(J{{"name", "EndOfSoap"},
                       {"position", vec(-length / 2 - 0.15, kLayers * t / 2, 0)},
                       {"rotation", vec(0, rng.range(15, 35), 0)},
                       {"scale", vec(0.2, kLayers * t, width)},
                       {"components", J::array({renderer("EndOfSoap", "end")})}});
  if (p.bonus) {
    // Three coins inside each layer, where the blade reaches them as that layer is cut.
    J coins = J::array();
    for (int k = 1; k <= kLayers; ++k) {
      auto c = cells(p, k);
      for (int n = 0; n < 3; ++n) {
        // The index needs at least one cell, which the bonus bars' block and oval grids have in
        // each layer. Two coins may draw the same cell.
        auto [i, j] = c[static_cast<std::size_t>(rng.range(0, static_cast<int>(c.size()) - 1))];
        const double x = (i - (p.nx - 1) / 2.0) * p.dx, z = (j - (p.nz - 1) / 2.0) * p.dz;
        coins.push_back(J{{"proto", "coin"}, {"position", vec(x, top_of_layer(k) - 0.08, z)}});
      }
    }
    children.push_back(J{{"name", "Coins"}, {"children", std::move(coins)}});
  }
  root["children"] = std::move(children);
  doc["assets"] = J{{p.name + ".prefab", std::move(root)}};
  return doc;
}

BarPlan plan_regular(int n, Rng& rng) {
  BarPlan p;
  p.name = regular_name(n);
  p.shape = kShapes[rng.range(0, 4)];
  // Bars grow with the soap number: the last ones are the largest.
  const int grow = (n * 4) / kRegularBars;
  // grow is a whole number that reaches 4 at the last regular bar, where nx is 8 to 10 and nz 5 to
  // 6. The caps bind only for an n beyond that, which the glitter bars' multiples of 7 could pass
  // in.
  p.nx = std::min(10, rng.range(4, 6) + grow);
  p.nz = std::min(6, rng.range(3, 4) + grow / 2);
  // Set after the draws above, so the generator has moved on by the same number of steps as for
  // other bars.
  if (n == kRegularBars) p.nx = 10, p.nz = 6, p.shape = Shape::Block;
  p.dx = rng.range(0.28, 0.38);
  p.dz = rng.range(0.28, 0.38);
  p.hue = rng.unit();
  p.sat = rng.range(0.25, 0.7);
  return p;
}

// Eight strips stacked under the top of the body, peeled top first; each is a chain of segments
// from its root (under an object named "Bone") to its free tip at the positive-x end.
J peel_bundle(int n) {
  const std::string name = peel_name(n);
  Rng rng(name);
  const double length = rng.range(2.4, 3.2), width = rng.range(1.2, 1.6), height = 1.2;
  const double hue = rng.unit();
  J doc;
  doc["bundle"] = bundle_file_name(name);
  doc["version"] = 1;
  J mats = J::object();
  mats["body"] = material(hsv(hue, 0.35, 0.9), "Custom/Soap");
  mats["final"] = material(hsv(hue, 0.6, 1.0), "Custom/Soap");
  mats["peel"] = material(hsv(hue + 0.05, 0.5, 0.85), "Custom/Soap");
  mats["plane"] = material(hsv(hue, 0.2, 1.0, 0.35), "Transparent/Diffuse");
  doc["materials"] = std::move(mats);
  J seg_renderer = renderer("PeelSegment", "peel");
  // One prototype serves all strips, whose segments number 30 to 34, so its bounds use the middle
  // count of 32. A length of 3.2 gives a box 0.1 long centred at 0.05.
  seg_renderer["bounds"] = J{{"center", vec(length / 64, 0, 0)}, {"size", vec(length / 32, 0.05, width)}};
  doc["prototypes"] = J{{"seg", J{{"name", "Seg"}, {"components", J::array({std::move(seg_renderer)})}}}};

  J root;
  root["name"] = name;
  J slice = J::array();
  for (int s = 1; s <= kPeelStrips; ++s) slice.push_back("Strips/Strip" + std::to_string(s));
  root["components"] = J::array({J{{"type", "HandleCuttedSoap"},
                                   {"plane1", "Plane1"},
                                   {"soapBody", "Body"},
                                   {"finalSoapColor", "final"},
                                   {"smiley_anim", "Face"},
                                   {"target_rotx", r3(rng.range(-20.0, -8.0))},
                                   {"rot_speed", 0.6},
                                   {"slice_layer", std::move(slice)}},
                                 J{{"type", "MeshCheck"}}});
  J children = J::array();
  children.push_back(J{{"name", "Body"},
                       {"position", vec(0, height / 2, 0)},
                       {"scale", vec(length, height, width)},
                       {"components", J::array({renderer("Cube", "body")})}});
  children.push_back(J{{"name", "Plane1"},
                       {"position", vec(0, height, 0)},
                       {"scale", vec(length + 0.1, 1, width + 0.1)},
                       {"components", J::array({renderer("Plane", "plane")})}});
  children.push_back(J{{"name", "Face"},
                       {"position", vec(0, height / 2, -width / 2 - 0.02)},
                       {"scale", vec(0.6, 0.4, 1)},
                       {"components", J::array({renderer("Quad", "plane"), J{{"type", "Animator"}, {"controller", "SoapFace"}}})}});
  J strips = J::array();
  for (int s = 1; s <= kPeelStrips; ++s) {
    const int segments = rng.range(30, 34);
    const double seg = length / segments;
    const double y = height - (s - 1) * 0.06;
    // The chain, built from the tip back to the root.
    J chain = J{{"proto", "seg"}, {"position", vec(seg, 0, 0)}, {"scale", vec(1, 1, 1)}};
    std::string tip_path = "Strips/Strip" + std::to_string(s) + "/Bone";
    // Wraps the tip in one parent after another until there are as many links as segments. The
    // last parent is the root at -length / 2 and the others sit one segment from theirs: with
    // length 3 and 30 segments the tip starts at 1.4 and ends at 1.5.
    for (int i = 1; i < segments; ++i) {
      J parent{{"proto", "seg"}, {"position", vec(i == segments - 1 ? -length / 2 : seg, 0, 0)}};
      parent["children"] = J::array({std::move(chain)});
      chain = std::move(parent);
    }
    // The path needs one "/Seg" for each link, the name the prototype gives them, or it would not
    // end at the tip.
    for (int i = 0; i < segments; ++i) tip_path += "/Seg";
    // Only the top strip starts enabled. The random fields are drawn from left to right, as a
    // braced list guarantees, so moving one changes the values of the others.
    J peeling{{"type", "Peeling"},
              {"enabled", s == 1},
              {"bone_list", J::array({tip_path})},
              {"speed", 6},
              {"boxCollider_Center", vec(seg / 2, 0, 0)},
              {"boxCollider_Size", vec(seg, 0.05, width)},
              {"Random", r3(rng.range(25.0, 40.0))},
              {"collider_value", 1},
              {"fluid_speed", r3(rng.range(0.3, 0.6))},
              {"fluid_range", r3(rng.range(1.0, 3.0))},
              {"fluid_type", rng.range(1, 3)},
              {"target_rotx", r3(rng.range(-6.0, 6.0))},
              {"target_roty", 0},
              {"target_rotz", 0},
              {"inverse", (s % 2) ? 1 : -1},
              {"soap_dir", 2},
              {"Plane", "Strips/Strip" + std::to_string(s) + "/Plane"},
              {"rot_speed", 0.6},
              {"handleCuttedSoap", "."}};
    strips.push_back(J{{"name", "Strip" + std::to_string(s)},
                       {"position", vec(0, y, 0)},
                       {"components", J::array({std::move(peeling)})},
                       {"children", J::array({J{{"name", "Plane"}}, J{{"name", "Bone"}, {"children", J::array({std::move(chain)})}}})}});
  }
  children.push_back(J{{"name", "Strips"}, {"children", std::move(strips)}});
  root["children"] = std::move(children);
  doc["assets"] = J{{name + ".prefab", std::move(root)}};
  return doc;
}

// Keys are written in the order they were added and without indentation, so equal documents give
// equal bytes, which the tool's --check relies on.
std::string text_of(const J& doc) { return doc.dump() + "\n"; }

// The soap maker's palette: its two materials, the base and dot colours (one material each,
// "back1".."back12", "dot1".."dot12") and the patterns ("pattern1".."pattern21"), each a
// material whose floats say how its texture is drawn: "_Kind" (0 dots, 1 stripes, 2 checks,
// 3 rings), "_Cell" (pixels a repeat) and "_Size" (pixels a side), "_Color" its ink.
J soap_maker_palette() {
  Rng rng("soapmaker");
  J doc;
  doc["bundle"] = "soapmaker";
  doc["version"] = 1;
  J mats = soap_maker_materials();
  // Spreads the hues evenly over the circle. The cast matters: in whole numbers each quotient
  // would be 0 and all colours the same.
  for (int n = 1; n <= kSoapMakerColors; ++n)
    mats["back" + std::to_string(n)] = material(hsv((n - 1) / double(kSoapMakerColors), 0.35, 0.95), "Custom/SoapMaker");
  for (int n = 1; n <= kSoapMakerColors; ++n)
    mats["dot" + std::to_string(n)] = material(hsv((n - 1) / double(kSoapMakerColors) + 0.04, 0.8, 0.75), "Custom/SoapMaker");
  for (int n = 1; n <= kSoapMakerPatterns; ++n) {
    J m = material(hsv(rng.unit(), 0.6, 0.6), "Custom/SoapMakerPattern");
    // The division comes before the doubling, so the cell grows by 2 after every four patterns: 4
    // for the first four, 6 for the next, 14 for pattern 21.
    m["floats"] = J{{"_Kind", (n - 1) % 4}, {"_Cell", 4 + (n - 1) / 4 * 2}, {"_Size", 32}};
    mats["pattern" + std::to_string(n)] = std::move(m);
  }
  doc["materials"] = std::move(mats);
  doc["assets"] = J::object();
  return doc;
}

}  // namespace

std::string regular_name(int n) { return "Soap" + std::to_string(n); }
std::string bonus_name(int n) { return "Soap_bonus" + std::to_string(n); }
std::string peel_name(int n) { return "Soap_peel" + std::to_string(n); }
std::string glitter_name(int n) { return "Soap" + std::to_string(n) + "_glitter"; }
std::string shape_name(int n) { return "SoapShape" + std::to_string(n); }

std::string bundle_file_name(const std::string& template_name) {
  std::string out = template_name;
  // Taking an unsigned char matters, as tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<BundleFile> generate_all() {
  std::vector<BundleFile> out;
  {
    J common;
    common["bundle"] = "common";
    common["version"] = 1;
    common["materials"] = J{{"default", material(rgba(1, 1, 1))}};
    common["assets"] = J::object();
    out.push_back({"common", text_of(common)});
  }
  for (int n = 1; n <= kRegularBars; ++n) {
    Rng rng(regular_name(n));
    BarPlan p = plan_regular(n, rng);
    out.push_back({bundle_file_name(p.name), text_of(standard_bundle(p, rng))});
  }
  for (int n = 1; n <= kGlitterBars; ++n) {
    Rng rng(glitter_name(n));
    // Borrows the size rule of regular bar n * 7, but the generator is seeded with the glitter
    // name, so the colours and spacing are its own. The name has to be set afterwards, because
    // plan_regular writes the regular one.
    BarPlan p = plan_regular(n * 7, rng);
    p.name = glitter_name(n);
    p.glitter = true;
    out.push_back({bundle_file_name(p.name), text_of(standard_bundle(p, rng))});
  }
  for (int n = 1; n <= kBonusBars; ++n) {
    Rng rng(bonus_name(n));
    BarPlan p;
    p.name = bonus_name(n);
    p.shape = n == 1 ? Shape::Block : Shape::Oval;
    p.nx = 7;
    p.nz = 4;
    p.dx = 0.34;
    p.dz = 0.34;
    p.hue = 0.12;
    p.sat = 0.8;
    p.bonus = true;
    out.push_back({bundle_file_name(p.name), text_of(standard_bundle(p, rng))});
  }
  for (int n = 1; n <= kPeelBars; ++n) out.push_back({bundle_file_name(peel_name(n)), text_of(peel_bundle(n))});
  return out;
}

std::vector<BundleFile> generate_soap_maker() {
  std::vector<BundleFile> out;
  out.push_back({"soapmaker", text_of(soap_maker_palette())});
  for (int n = 1; n <= kSoapMakerShapes; ++n) {
    Rng rng(shape_name(n));
    BarPlan p;
    p.name = shape_name(n);
    p.shape = kShapes[(n - 1) % 5];
    // All five shapes come in one size before the next begins: bars 1 to 5 are 5 by 3, bars 6 to
    // 10 are 6 by 3, and bar 11 starts at 7 by 4.
    p.nx = 5 + (n - 1) / 5;
    p.nz = 3 + (n - 1) / 5 / 2;
    p.dx = 0.34;
    p.dz = 0.34;
    p.soap_maker = true;
    out.push_back({bundle_file_name(p.name), text_of(standard_bundle(p, rng))});
  }
  return out;
}

}  // namespace soapgen
