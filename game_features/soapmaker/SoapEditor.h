#pragma once
// The soap maker: the player designs the next bar in four steps (shape, base colour, pattern,
// dot colour), three options a page; a rewarded video per step unlocks the next page. After the
// last step the designed bar, already the shared current bar, starts as the level.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/render/color.h"
#include "engine/render/material.h"
#include "game/bundles/AssetBundleManager.h"
#include "game/level/ISoapEditorRewards.h"
#include "game/windows/IBackKeyClosing.h"

namespace engine {
class Image;
class Renderer;
}  // namespace engine

class SoapEditor : public engine::Component, public ISoapEditorRewards, public IBackKeyClosing {
 public:
  // Pages of each step, three tiles a page.
  static constexpr int kTiles = 3;
  static constexpr int kShapePages = 5;
  static constexpr int kColorPages = 4;
  static constexpr int kPatternPages = 7;
  // Game seconds between the last step and the level.
  static constexpr float kCloseDelay = 0.8f;

  std::vector<std::shared_ptr<const engine::Texture>> textures;
  std::vector<BundleTemplate> shapes;
  BundleTemplate tempShape;
  std::shared_ptr<const engine::Texture> tempTexture;
  std::shared_ptr<const engine::Sprite> tempSprite;
  engine::Color tempColor{};
  std::shared_ptr<engine::Material> mat_template;  // not used
  std::shared_ptr<engine::Material> material_newBack;
  std::shared_ptr<engine::Material> material_newFront;
  std::vector<engine::Renderer*> m_Renderer;
  int id = 0;
  engine::Ref<engine::Object> newSoap;
  engine::Ref<engine::Object> knife;
  engine::Ref<engine::Object> canvasManin;
  engine::Ref<engine::Object> extraColors, btn_watchRewardAd;  // not used
  engine::Ref<engine::Object> panel_shapes, panel_colorBack, panel_pattern, panel_colorFront;
  std::vector<engine::Color> backColor_array;
  std::vector<engine::Color> frontColor_array;
  int shapeSlot_no = 0;
  int back_colorSlot_no = 0;
  int front_colorSlot_no = 0;
  int patternSlot_no = 0;
  std::vector<std::shared_ptr<const engine::Sprite>> shape_img;
  std::vector<std::shared_ptr<const engine::Sprite>> pattern_img;
  std::shared_ptr<engine::Material> mat1, mat2;
  engine::Ref<engine::Object> camera_soapEditor, camera1;
  std::array<engine::Ref<engine::Object>, 12> tic;  // tic1 ... tic12
  engine::Ref<engine::AudioSource> audioSource;

  void awake() override;
  void on_enable() override;

  void SelectShape(int id);
  void SelectBackColor(int id);
  void SelectPattern(int id);
  void SelectFrontColor(int id);
  void DoneShape();
  void DoneBackColor();
  void DonePattern();
  void DoneFrontColor();
  void SetBackgroundColor(engine::Image* image);
  void SetDotsColor(engine::Image* image);
  void ApplyTexture();
  void DoneEditing();
  // The back key: the editor closes as after its last step, once.
  void CloseByBackKey() override;
  void GoToFrothwick();
  void PlayTapSound();

  void GrantShapeReward() override;
  void GrantBackColorReward() override;
  void GrantPatternReward() override;
  void GrantFrontColorReward() override;

  // The image of tile k ("optionK+1"/"img") of a step panel; null when the scene lacks it.
  static engine::Image* TileImage(engine::Object* panel, int k);

 private:
  void Shuffle();
  void ResetPages();
  void OpeningSetUp();
  void MakeMaterials();
  void ApplyMaterials();
  void ReplaceCurrentBar(const BundleTemplate& shape);
  void ShowSpriteTiles(engine::Object* panel, const std::vector<std::shared_ptr<const engine::Sprite>>& sprites, int page);
  void ShowColorTiles(engine::Object* panel, const std::vector<engine::Color>& colors, int page);
  void CloseEditor();
  void StartDesignedBar();

  // Set from the last step until the delayed close has run: a second finish is ignored.
  bool closing_ = false;
};
