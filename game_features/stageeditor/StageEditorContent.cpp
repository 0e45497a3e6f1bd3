/*
 * Assembles the stage editor as a tree of objects and fills its stages from the soap maker's
 * content. build creates the hidden root, wires the controller to the game's cameras, canvas and
 * knife, and passes make_tile and make_dot as templates to be called later under a given parent.
 * The stages are then added in playing order: shape, base colour, pattern, dot colour. Shape has
 * to stay first, because choosing one creates the materials the others edit.
 */
#include "game_features/stageeditor/StageEditorContent.h"

#include <algorithm>
#include <memory>

#include "engine/core/engine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/level/GameManager.h"
#include "game_features/soapmaker/SoapEditor.h"
#include "game_features/stageeditor/ColorsStage.h"
#include "game_features/stageeditor/OptionView.h"
#include "game_features/stageeditor/PatternsStage.h"
#include "game_features/stageeditor/ShapesStage.h"
#include "game_features/stageeditor/StagesController.h"

namespace stage_editor_content {

namespace {

using engine::Object;

// Creates one option tile and hands its child objects to OptionView. The option's own icon sprite
// is not set here, while the rvIcon sprite is the same for all tiles.
Object* make_tile(Object* parent) {
  Object* tile = parent->create_child("option");
  tile->add_component<engine::Image>();
  tile->add_component<engine::Button>();
  auto* view = tile->add_component<OptionView>();
  view->optionIcon = tile->create_child("icon");
  view->optionIcon->add_component<engine::Image>();
  view->selectedIcon = tile->create_child("selectedIcon");
  view->selectedBorder = tile->create_child("selectedBorder");
  view->rvIcon = tile->create_child("rvIcon");
  view->rvIcon->add_component<engine::Image>()->set_sprite(engine::Sprite::named("rvIcon"));
  return tile;
}

// Creates one dot with its base image, its two overlays and all five sprites, so that SetStyle and
// SetState can be called on it at once.
Object* make_dot(Object* parent) {
  Object* dot = parent->create_child("dot");
  auto* point = dot->add_component<ProgressPoint>();
  point->baseImage = dot->add_component<engine::Image>();
  point->inProgress = dot->create_child("inProgress");
  point->inProgress->add_component<engine::Image>();
  point->completed = dot->create_child("completed");
  point->completed->add_component<engine::Image>();
  point->startDot = engine::Sprite::named("startDot");
  point->midDot = engine::Sprite::named("midDot");
  point->endDot = engine::Sprite::named("endDot");
  point->startInProgress = engine::Sprite::named("startInProgress");
  point->startCompleted = engine::Sprite::named("startCompleted");
  return dot;
}

// The title serves twice, in the object's name and as the text shown to the player. Appending to
// c->stages fixes the playing order, so the order of the add_stage calls in build matters.
template <class T>
T* add_stage(Object* root, StagesController* c, const char* title) {
  auto* st = root->create_child(std::string("stage_") + title)->add_component<T>();
  st->stageTitle = title;
  c->stages.emplace_back(st);
  return st;
}

}  // namespace

StagesController* build(GameManager& gm, const SoapEditor& content, int rewarded_from) {
  Object* root = engine::create_object(kObjectName);
  // Hidden before the controller is added, so that its on_enable does not start the first stage
  // while the references below are still unset.
  root->set_active(false);
  auto* c = root->add_component<StagesController>();
  Object* next = root->create_child("btn_next");
  next->add_component<engine::Image>()->set_sprite(engine::Sprite::named("btn_next"));
  c->nextStageButton = next->add_component<engine::Button>();
  c->knife = gm.knifeObj.get();
  c->canvasManin = gm.canvas.get();
  c->regularCamera = gm.camera1.get();
  c->editorCamera = gm.camera_soapEditor.get();
  // mat1 is the back material and mat2 the front; swapping them would send base colours to the
  // dots.
  c->backMaterial = content.mat1;
  c->frontMaterial = content.mat2;
  c->optionsController = root->create_child("Options")->add_component<OptionsController>();
  c->optionsController->optionTemplate = make_tile;
  c->progressController = root->create_child("Progress")->add_component<ProgressController>();
  c->progressController->progressPointTemplate = make_dot;
  Object* title = root->create_child("Title");
  // The Text sits on the same object as StageTitleController, which looks for it there.
  title->add_component<engine::Text>();
  c->stageTitleController = title->add_component<StageTitleController>();

  auto kind = [&](std::size_t i) {
    // Indexes from rewarded_from on are Rewarded. With 6, the indexes 0 to 5 are all Free; with 1,
    // index 0 is Free and the rest are Rewarded.
    return static_cast<int>(i) >= rewarded_from ? OptionType::Rewarded : OptionType::Free;
  };
  // Caps a stage at kOptionsPerStage: nine entries give six options, four give four.
  auto count = [](std::size_t have) { return std::min<std::size_t>(have, kOptionsPerStage); };
  auto* shapes = add_stage<ShapesStage>(root, c, "Shape");
  shapes->data = std::make_shared<ShapesData>();
  // A shape needs its icon, so the shorter list decides: five shapes with four icons give four
  // options.
  for (std::size_t i = 0; i < count(std::min(content.shapes.size(), content.shape_img.size())); ++i) {
    auto o = std::make_shared<ShapeOption>();
    o->shape = content.shapes[i];
    o->icon = content.shape_img[i];
    o->optionType = kind(i);
    shapes->data->shapes.push_back(std::move(o));
  }
  // Serves both colour stages. The type tells which of the two materials the colours are meant
  // for; these options carry a colour and no icon.
  auto colours = [&](const char* t, ColorType type, const std::vector<engine::Color>& from) {
    auto* st = add_stage<ColorsStage>(root, c, t);
    st->data = std::make_shared<ColorsData>();
    st->data->colorType = type;
    for (std::size_t i = 0; i < count(from.size()); ++i) {
      auto o = std::make_shared<ColorOption>();
      o->color = from[i];
      o->optionType = kind(i);
      st->data->colorOptions.push_back(std::move(o));
    }
  };
  colours("Colour", ColorType::BackMaterial, content.backColor_array);
  auto* patterns = add_stage<PatternsStage>(root, c, "Pattern");
  patterns->data = std::make_shared<PatternsData>();
  // Texture and icon are paired by index, so surplus entries in the longer list are left out.
  for (std::size_t i = 0; i < count(std::min(content.textures.size(), content.pattern_img.size())); ++i) {
    auto o = std::make_shared<PatternOption>();
    o->texture = content.textures[i];
    o->icon = content.pattern_img[i];
    o->optionType = kind(i);
    patterns->data->patterns.push_back(std::move(o));
  }
  colours("Dots", ColorType::FrontMaterial, content.frontColor_array);
  return c;
}

}  // namespace stage_editor_content
