/*
 * Builds the soap-maker canvas in code and fills its editor with content. `build` makes a hidden
 * canvas and camera, hands the editor its scene objects, then lays out four step panels whose taps
 * go to the editor's select and done methods and whose reward buttons go to the game manager.
 * Last, it reads the palette and shape bundles into the editor's lists. Click handlers keep
 * handles instead of raw pointers and look them up at each tap, so a tap after the target is gone
 * does nothing.
 */
#include "game_features/soapmaker/SoapMakerContent.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/bundle.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/level/GameManager.h"
#include "game_features/soapmaker/SoapEditor.h"

namespace soapmaker_content {

namespace {

using engine::Object;

// The name serves twice: for the child object and for the sprite looked up for it.
Object* make_button(Object* parent, const std::string& name) {
  Object* o = parent->create_child(name);
  o->add_component<engine::Image>()->set_sprite(engine::Sprite::named(name));
  o->add_component<engine::Button>();
  return o;
}

// A null object, or one without a button, is passed over and the handler is dropped.
void on_click(Object* o, std::function<void()> fn) {
  if (auto* b = o ? o->get_component<engine::Button>() : nullptr) b->on_click().add(std::move(fn));
}

// The pixels of a pattern from its palette entry: ink on white, repeating every `cell` pixels.
std::shared_ptr<const engine::Texture> pattern_texture(const std::string& name, const engine::Material& m) {
  auto t = std::make_shared<engine::Texture>();
  t->name = name;
  const int size = std::max(8, std::min(256, m.get_int("_Size")));
  // The minimum of 2 keeps the divisions and remainders below from a zero divisor, and half a cell
  // is then at least one pixel.
  const int cell = std::max(2, m.get_int("_Cell"));
  const int kind = m.get_int("_Kind");
  const engine::Color ink = m.color();
  t->width = t->height = size;
  t->pixels.resize(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int u = x % cell, v = y % cell;
      // Offsets from the middle of the cell, taken at pixel centres: with a cell of 8, u = 0 gives
      // -3.5 and u = 7 gives 3.5, so the shape sits evenly.
      const float cu = u - cell / 2.0f + 0.5f, cv = v - cell / 2.0f + 0.5f;
      const float r = std::sqrt(cu * cu + cv * cv);
      bool on = false;
      switch (kind) {
        // A filled dot: with a cell of 8 the radius is 2, so an offset of (1.5, 0.5), at 1.58, is
        // ink and (1.5, 1.5), at 2.12, stays white.
        case 0: on = r < cell / 4.0f; break;
        case 1: on = u < cell / 2; break;
        // Whole cells alternate here, so this pattern repeats only after two cells, 16 pixels for
        // a cell of 8.
        case 2: on = (x / cell + y / cell) % 2 == 0; break;
        default: on = std::abs(r - cell / 3.0f) < 0.75f; break;
      }
      const engine::Color c = on ? ink : engine::colors::white;
      auto* p = &t->pixels[static_cast<std::size_t>((y * size + x) * 4)];
      // Clamping first keeps the rounded value within a byte; 0.5 becomes 128.
      for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255));
    }
  return t;
}

// The editor keeps the ticks of all panels in one array, and each panel owns three entries from
// `first_tic`: the tile with k = 1 in the panel that starts at 6 uses tic[7].
Object* step_panel(Object* canvas, const std::string& name, SoapEditor* editor, engine::Ref<SoapEditor> ref,
                   void (SoapEditor::*select)(int), void (SoapEditor::*done)(), int first_tic, GameManager* gm,
                   int reward_id) {
  Object* panel = canvas->create_child(name);
  for (int k = 0; k < SoapEditor::kTiles; ++k) {
    Object* tile = make_button(panel, "option" + std::to_string(k + 1));
    tile->create_child("img")->add_component<engine::Image>();
    // The ticks are looked up at tap time because this handler is bound before the ticks of this
    // tile and the later ones exist.
    on_click(tile, [ref, select, k, first_tic] {
      SoapEditor* e = ref.get();
      if (!e) return;
      e->PlayTapSound();
      (e->*select)(k);
      // The tick of the tapped tile, alone in its panel.
      for (int i = 0; i < SoapEditor::kTiles; ++i)
        if (engine::Object* t = e->tic[static_cast<std::size_t>(first_tic + i)].get()) t->set_active(i == k);
    });
    Object* tic = tile->create_child("tic");
    tic->add_component<engine::Image>()->set_sprite(engine::Sprite::named("tic"));
    editor->tic[static_cast<std::size_t>(first_tic + k)] = tic;
  }
  on_click(make_button(panel, "btn_done"), [ref, done] {
    if (SoapEditor* e = ref.get()) {
      e->PlayTapSound();
      (e->*done)();
    }
  });
  // Without a game manager the reward button is still made, but tapping it does nothing.
  engine::Ref<GameManager> gm_ref(gm);
  on_click(make_button(panel, "btn_reward"), [gm_ref, reward_id] {
    if (GameManager* g = gm_ref.get()) g->WatchSoapEditorAd(reward_id);
  });
  panel->set_active(false);
  return panel;
}

}  // namespace

Built build(Object* parent, GameManager* gm, Object* knife, Object* mainCanvas, Object* mainCamera,
            const std::filesystem::path& bundles_folder) {
  Built out;
  Object* canvas = parent ? parent->create_child(kCanvasName) : engine::create_object(kCanvasName);
  canvas->set_active(false);
  auto* editor = canvas->add_component<SoapEditor>();
  engine::Ref<SoapEditor> ref(editor);

  Object* camera = engine::create_object(kCameraName);
  camera->add_component<engine::Camera>();
  camera->transform().set_position({0.0f, 4.5f, -6.5f});
  camera->set_active(false);
  out.camera = camera;

  editor->knife = knife;
  editor->canvasManin = mainCanvas;
  editor->camera1 = mainCamera;
  editor->camera_soapEditor = camera;
  editor->audioSource = canvas->add_component<engine::AudioSource>();
  editor->audioSource->set_clip("tap");
  editor->audioSource->set_clip_length(0.2f);

  editor->panel_shapes =
      step_panel(canvas, "panel_shapes", editor, ref, &SoapEditor::SelectShape, &SoapEditor::DoneShape, 0, gm, 1);
  editor->panel_colorBack = step_panel(canvas, "panel_colorBack", editor, ref, &SoapEditor::SelectBackColor,
                                       &SoapEditor::DoneBackColor, 3, gm, 2);
  editor->panel_pattern =
      step_panel(canvas, "panel_pattern", editor, ref, &SoapEditor::SelectPattern, &SoapEditor::DonePattern, 6, gm, 3);
  editor->panel_colorFront = step_panel(canvas, "panel_colorFront", editor, ref, &SoapEditor::SelectFrontColor,
                                        &SoapEditor::DoneFrontColor, 9, gm, 4);
  // `step_panel` leaves its panel hidden, so the first step has to be shown here.
  editor->panel_shapes->set_active(true);

  // The message after a granted page, closed by its own button.
  Object* success = canvas->create_child("SuccessReward");
  Object* success_panel = success->create_child("Panel");
  success_panel->create_child("Text")->add_component<engine::Text>();
  Object* close = make_button(success_panel, "btn_close");
  engine::Ref<Object> success_ref(success);
  on_click(close, [success_ref] {
    if (Object* s = success_ref.get()) s->set_active(false);
  });
  success->set_active(false);

  // The content.
  auto palette = engine::AssetBundle::load(bundles_folder / "soapmaker");
  // Without the palette both materials stay null and the colour and pattern lists stay empty,
  // while the shapes are still loaded.
  if (palette) {
    editor->mat1 = palette->material("mat1");
    editor->mat2 = palette->material("mat2");
    for (int n = 1; n <= kColors; ++n) {
      // A missing entry is skipped and later ones move down: without back3, back4 lands at index
      // 2.
      if (auto m = palette->material("back" + std::to_string(n))) editor->backColor_array.push_back(m->color());
      if (auto m = palette->material("dot" + std::to_string(n))) editor->frontColor_array.push_back(m->color());
    }
    for (int n = 1; n <= kPatterns; ++n)
      if (auto m = palette->material("pattern" + std::to_string(n))) {
        auto tex = pattern_texture("pattern" + std::to_string(n), *m);
        auto icon = std::make_shared<engine::Sprite>();
        icon->name = "pattern_icon" + std::to_string(n);
        icon->texture = tex;
        // Texture and icon are added together, so one index fits both lists even when a pattern is
        // missing.
        editor->textures.push_back(tex);
        editor->pattern_img.push_back(icon);
      }
  }
  for (int n = 1; n <= kShapes; ++n) {
    const std::string name = "SoapShape" + std::to_string(n);
    std::string file = name;
    // The bundle file is in lower case but the prefab inside keeps its capitals: SoapShape7.prefab
    // is sought in soapshape7. The inner cast is there because `tolower` is undefined for negative
    // values.
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto bundle = engine::AssetBundle::load(bundles_folder / file);
    if (!bundle || !bundle->has(name + ".prefab")) continue;
    editor->shapes.push_back(BundleTemplate{bundle, name + ".prefab"});
    editor->shape_img.push_back(engine::Sprite::named("shape_icon_" + file));
  }
  // The expected counts fill every page of three tiles: 15 shapes make 5 pages, 21 patterns 7 and
  // 12 colours 4. A shortage is only logged, and the canvas is still returned.
  if (static_cast<int>(editor->shapes.size()) < kShapes || static_cast<int>(editor->textures.size()) < kPatterns ||
      static_cast<int>(editor->backColor_array.size()) < kColors || static_cast<int>(editor->frontColor_array.size()) < kColors)
    engine::log::error("SoapEditor: the soap-maker content under '" + bundles_folder.string() + "' is incomplete");
  out.canvas = canvas;
  return out;
}

}  // namespace soapmaker_content
