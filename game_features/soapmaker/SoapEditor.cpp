/*
 * Leads the player through designing a soap bar in four steps (shape, back colour, pattern, front
 * colour) and then hands the bar to the game. Enabling the editor shuffles the choices, spawns the
 * first shape and makes a fresh pair of materials. The Done methods switch panels and set a
 * starting choice for the next step, while the Select methods change the current choice. DoneShape
 * puts the pair on the bar's renderers, so later colour and texture changes show without touching
 * the renderers again. The flag closing_ lets one of the three ways out run per opening.
 */
#include "game_features/soapmaker/SoapEditor.h"

#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/support/log.h"
#include "engine/support/random.h"
#include "engine/ui/graphic.h"
#include "foundation/storage/StoragePrefs.h"
#include "game_features/soapmaker/BarMaterials.h"
#include "game/SingletonClass.h"
#include "game/knife/TouchHandler.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"

using Game::StoragePrefs;

namespace {

// Bounds-checked access: null for a negative index or one past the end. The pointer goes into the
// vector, so it must not be kept across a change to it.
template <class T>
const T* at(const std::vector<T>& v, int index) {
  if (index < 0 || index >= static_cast<int>(v.size())) return nullptr;
  return &v[static_cast<std::size_t>(index)];
}

// Swaps every entry with one at a uniformly random index; `paired`, when given, gets the same
// swaps so that its entries stay with theirs.
template <class A, class B>
void naive_shuffle(std::vector<A>& items, std::vector<B>* paired, A& temp) {
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; ++i) {
    const int r = engine::Random::range_int(0, n);
    temp = items[static_cast<std::size_t>(i)];
    items[static_cast<std::size_t>(i)] = items[static_cast<std::size_t>(r)];
    items[static_cast<std::size_t>(r)] = temp;
    // Entries stay paired only if both lists have the same length; a swap that reaches past the
    // end of the shorter paired list is left out there.
    if (paired && r < static_cast<int>(paired->size()) && i < static_cast<int>(paired->size()))
      std::swap((*paired)[static_cast<std::size_t>(i)], (*paired)[static_cast<std::size_t>(r)]);
  }
}

void set_active(const engine::Ref<engine::Object>& o, bool on) {
  if (engine::Object* p = o.get()) p->set_active(on);
}

}  // namespace

void SoapEditor::awake() {
  // DoneFrontColor calls CloseEditor through invoke by this name, so the two strings must match.
  register_method("CloseEditor", &SoapEditor::CloseEditor);
}

// The order matters: the tiles and the first bar are both taken from the shuffled lists. Clearing
// closing_ lets a reopened editor be closed again.
void SoapEditor::on_enable() {
  closing_ = false;
  Shuffle();
  ResetPages();
  OpeningSetUp();
}

void SoapEditor::Shuffle() {
  // Shapes and textures are shuffled along with their preview images, so that a tile's picture
  // still stands for the entry it selects. Colours need no partner, since the tile shows the
  // colour itself.
  naive_shuffle(shapes, &shape_img, tempShape);
  naive_shuffle(textures, &pattern_img, tempTexture);
  naive_shuffle<engine::Color, engine::Color>(backColor_array, nullptr, tempColor);
  naive_shuffle<engine::Color, engine::Color>(frontColor_array, nullptr, tempColor);
}

void SoapEditor::ResetPages() {
  shapeSlot_no = back_colorSlot_no = front_colorSlot_no = patternSlot_no = 0;
  // Only the shape panel is filled here; the other panels are filled by the Done method that opens
  // them.
  ShowSpriteTiles(panel_shapes.get(), shape_img, 0);
}

void SoapEditor::OpeningSetUp() {
  if (const BundleTemplate* first = at(shapes, 0)) ReplaceCurrentBar(*first);
  else engine::log::error("SoapEditor: no shapes to design a bar from");
  SingletonClass* s = SingletonClass::instance.get();
  // The knife's key is removed only when the stored flag is set and the next key belongs to the
  // current soap number. The reference is cleared too, so the handler does not hold on to a
  // destroyed object.
  if (s && StoragePrefs::GetInt("is_key_present", 0) == 1 && s->NEXT_KEY_NUMBER == SingletonClass::soap_number()) {
    if (engine::Object* k = knife.get())
      if (auto* handler = k->get_component<TouchHandler>(); handler && handler->spawned_key) {
        engine::destroy(handler->spawned_key.get());
        handler->spawned_key.reset();
      }
  }
  // The pair is made but not yet put on the bar, which shows its own materials until DoneShape.
  MakeMaterials();
  // Turns on the first entry of each group of three among the first twelve and turns the others
  // off.
  for (std::size_t i = 0; i < tic.size(); ++i) set_active(tic[i], i == 0 || i == 3 || i == 6 || i == 9);
}

void SoapEditor::MakeMaterials() {
  // The previous pair is let go here: only the bar on screen holds materials of this editor.
  auto made = bar_materials::make(mat1.get(), mat2.get());
  material_newBack = std::move(made.back);
  material_newFront = std::move(made.front);
}

void SoapEditor::ReplaceCurrentBar(const BundleTemplate& shape) {
  // The new bar is built before the old one is destroyed, so a failed build leaves the player with
  // the previous bar.
  engine::Object* bar = shape.instantiate(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  if (!bar) {
    engine::log::error("SoapEditor: the shape '" + shape.asset + "' could not be built");
    return;
  }
  SingletonClass* s = SingletonClass::instance.get();
  if (s) {
    if (engine::Object* old = s->currentSoap.get(); old && old != bar) engine::destroy(old);
    s->currentSoap = bar;
  }
  // Covers an earlier bar that is not the game's current soap, for example when there is no
  // SingletonClass instance to hold it.
  if (engine::Object* old = newSoap.get(); old && old != bar && (!s || old != s->currentSoap.get())) engine::destroy(old);
  newSoap = bar;
}

// Clearing the list first means a bar without HandleCuttedSoap leaves no renderers of an earlier
// bar behind. The layer list is used when filled, otherwise the six single fields.
void SoapEditor::ApplyMaterials() {
  m_Renderer.clear();
  engine::Object* bar = newSoap.get();
  auto* soap = bar ? bar->get_component<HandleCuttedSoap>() : nullptr;
  if (!soap) return;
  std::vector<engine::Ref<engine::Object>> layers = soap->obj_layers;
  if (layers.empty())
    layers = {soap->obj_layer1, soap->obj_layer2, soap->obj_layer3, soap->obj_layer4, soap->obj_layer5, soap->obj_layer6};
  for (const auto& layer : layers)
    if (engine::Object* l = layer.get())
      for (auto* r : l->get_components_in_children<engine::Renderer>(true)) m_Renderer.push_back(r);
  // The order is fixed: base in slot 0, dots in slot 1. The renderers share the same two
  // materials, so one set_color recolours the whole bar.
  for (engine::Renderer* r : m_Renderer) r->set_shared_materials({material_newBack, material_newFront});
}

void SoapEditor::ShowSpriteTiles(engine::Object* panel, const std::vector<std::shared_ptr<const engine::Sprite>>& sprites,
                                 int page) {
  for (int k = 0; k < kTiles; ++k)
    if (engine::Image* img = TileImage(panel, k)) {
      // A tile past the end of the list gets no picture, so a partly filled last page shows
      // blanks.
      const auto* sprite = at(sprites, page * kTiles + k);
      img->set_sprite(sprite ? *sprite : nullptr);
    }
}

void SoapEditor::ShowColorTiles(engine::Object* panel, const std::vector<engine::Color>& colors, int page) {
  for (int k = 0; k < kTiles; ++k)
    if (engine::Image* img = TileImage(panel, k))
      if (const engine::Color* c = at(colors, page * kTiles + k)) img->set_color(*c);
}

engine::Image* SoapEditor::TileImage(engine::Object* panel, int k) {
  if (!panel) return nullptr;
  // Tiles are numbered from 1 in the panel and from 0 in the code: k = 0 looks for "option1/img".
  engine::Object* img = panel->find_child("option" + std::to_string(k + 1) + "/img");
  return img ? img->get_component<engine::Image>() : nullptr;
}

// ---- choices ----------------------------------------------------------------------------------

void SoapEditor::SelectShape(int tile) {
  const BundleTemplate* shape = at(shapes, shapeSlot_no * kTiles + tile);
  // The tile range is checked as well as the list index, because on page 1 tile -1 would otherwise
  // land on the last entry of page 0.
  if (tile < 0 || tile >= kTiles || !shape) return;
  ReplaceCurrentBar(*shape);
  // A new shape starts from fresh copies, so no colour or pattern chosen earlier carries over.
  MakeMaterials();
}

void SoapEditor::SelectBackColor(int tile) {
  const engine::Color* c = at(backColor_array, back_colorSlot_no * kTiles + tile);
  if (tile < 0 || tile >= kTiles || !c || !material_newBack || !material_newFront) return;
  // The dots take the background colour as well, until DoneBackColor turns them white for the
  // pattern step.
  material_newFront->set_color(*c);
  material_newBack->set_color(*c);
}

void SoapEditor::SelectPattern(int tile) {
  const auto* t = at(textures, patternSlot_no * kTiles + tile);
  if (tile < 0 || tile >= kTiles || !t || !material_newBack || !material_newFront) return;
  material_newBack->set_main_texture(*t);
  material_newFront->set_main_texture(*t);
}

void SoapEditor::SelectFrontColor(int tile) {
  const engine::Color* c = at(frontColor_array, front_colorSlot_no * kTiles + tile);
  if (tile < 0 || tile >= kTiles || !c || !material_newFront) return;
  material_newFront->set_color(*c);
}

// ---- steps ------------------------------------------------------------------------------------

void SoapEditor::DoneShape() {
  set_active(panel_shapes, false);
  set_active(panel_colorBack, true);
  // MakeMaterials always sets both materials together, so testing one is enough.
  if (!material_newBack) MakeMaterials();
  ApplyMaterials();
  if (const engine::Color* c = at(backColor_array, back_colorSlot_no * kTiles + id)) {
    material_newBack->set_color(*c);
    material_newFront->set_color(*c);
  }
  ShowColorTiles(panel_colorBack.get(), backColor_array, back_colorSlot_no);
}

void SoapEditor::DoneBackColor() {
  set_active(panel_colorBack, false);
  set_active(panel_pattern, true);
  if (!material_newBack) MakeMaterials();
  if (const auto* t = at(textures, 0)) {
    material_newBack->set_main_texture(*t);
    material_newFront->set_main_texture(*t);
  }
  material_newFront->set_color(engine::colors::white);
  ShowSpriteTiles(panel_pattern.get(), pattern_img, patternSlot_no);
}

void SoapEditor::DonePattern() {
  set_active(panel_pattern, false);
  set_active(panel_colorFront, true);
  if (!material_newFront) MakeMaterials();
  // Only the dots are recoloured from here on; the base keeps the colour and texture of the
  // earlier steps.
  if (const engine::Color* c = at(frontColor_array, front_colorSlot_no * kTiles + id)) material_newFront->set_color(*c);
  ShowColorTiles(panel_colorFront.get(), frontColor_array, front_colorSlot_no);
}

void SoapEditor::DoneFrontColor() {
  if (closing_) return;
  // Set before the delay, so a second tap or the back key during the wait cannot close the editor
  // twice.
  closing_ = true;
  invoke("CloseEditor", kCloseDelay);
}

void SoapEditor::CloseEditor() {
  set_active(panel_colorFront, false);
  // The shape panel is shown again now because enabling the editor does not do it, and the next
  // opening starts at that step.
  set_active(panel_shapes, true);
  StartDesignedBar();
  set_active(camera_soapEditor, false);
  set_active(camera1, true);
}

void SoapEditor::CloseByBackKey() {
  if (closing_) return;
  closing_ = true;
  // Closes at once, without the delay. If a delayed close is already waiting, the key is ignored
  // and that close does the work.
  CloseEditor();
}

// Starts the bar like the other ways out, but leaves panels and cameras as they are.
void SoapEditor::DoneEditing() {
  if (closing_) return;
  closing_ = true;
  StartDesignedBar();
}

void SoapEditor::StartDesignedBar() {
  set_active(knife, true);
  if (engine::Object* bar = newSoap.get())
    if (auto* soap = bar->get_component<HandleCuttedSoap>()) soap->MyStart();
  set_active(canvasManin, true);
  // The editor is a window: leaving it takes it off the stack as well as hiding it.
  WindowManager::RemoveFromList(&object());
  // Hiding comes last. The next activation runs on_enable, which sets up a new design.
  object().set_active(false);
}

void SoapEditor::SetBackgroundColor(engine::Image* image) {
  // Takes the colour from the given image and, unlike SelectBackColor, leaves the dots alone.
  if (image && material_newBack) material_newBack->set_color(image->color());
}

void SoapEditor::SetDotsColor(engine::Image* image) {
  if (image && material_newFront) material_newFront->set_color(image->color());
}

void SoapEditor::ApplyTexture() {
  if (!material_newBack) MakeMaterials();
  // Puts the pair on the bar first, so the texture shows even if DoneShape has not run.
  ApplyMaterials();
  if (const auto* t = at(textures, id)) {
    material_newBack->set_main_texture(*t);
    material_newFront->set_main_texture(*t);
  }
}

void SoapEditor::GoToFrothwick() { engine::Engine::get().load_scene("Frothwick"); }

void SoapEditor::PlayTapSound() {
  SingletonClass* s = SingletonClass::instance.get();
  // Without a SingletonClass instance there is no sound setting to read, and the sound plays.
  if (s && s->IS_SOUND_OFF) return;
  if (engine::AudioSource* a = audioSource.get()) a->play();
}

// ---- grants -----------------------------------------------------------------------------------

void SoapEditor::GrantShapeReward() {
  // Moves to the next page and wraps from the last to the first. The bar does not change;
  // SelectShape reads the same page number, so the next tap picks from the tiles now shown.
  shapeSlot_no = (shapeSlot_no + 1) % kShapePages;
  ShowSpriteTiles(panel_shapes.get(), shape_img, shapeSlot_no);
}

void SoapEditor::GrantBackColorReward() {
  back_colorSlot_no = (back_colorSlot_no + 1) % kColorPages;
  ShowColorTiles(panel_colorBack.get(), backColor_array, back_colorSlot_no);
}

void SoapEditor::GrantPatternReward() {
  patternSlot_no = (patternSlot_no + 1) % kPatternPages;
  ShowSpriteTiles(panel_pattern.get(), pattern_img, patternSlot_no);
}

void SoapEditor::GrantFrontColorReward() {
  // Front and back colours share one page count but keep separate page numbers, so a reward for
  // one does not turn the other's page.
  front_colorSlot_no = (front_colorSlot_no + 1) % kColorPages;
  ShowColorTiles(panel_colorFront.get(), frontColor_array, front_colorSlot_no);
}
