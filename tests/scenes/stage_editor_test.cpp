// The stage editor in a test scene: the main scene with its hidden stage editor enabled, played
// through its shape, colour and pattern stages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"
#include "game_features/soapmaker/SoapEditor.h"
#include "game_features/stageeditor/ColorsStage.h"
#include "game_features/stageeditor/OptionView.h"
#include "game_features/stageeditor/PatternsStage.h"
#include "game_features/stageeditor/ShapesStage.h"
#include "game_features/stageeditor/StageEditorContent.h"
#include "game_features/stageeditor/StagesController.h"
#include "publisher_bridge/QVPEvents.h"
#include "tests/scenes/main_scene_fixture.h"

namespace {

using engine::Object;

// Sets up the main scene with a chosen list of editor stages, clicks tiles and the next button,
// and checks the resulting soap, its materials and the analytics events. load() must run before
// the other helpers, since they read through the controller it finds. The two materials are static
// members of Stage, so they outlive a test and are cleared on every load. Stage changes show right
// after a click, while finishing and playing a video need the engine to run.
class StageEditor : public scene_test::MainSceneFixture {
 protected:
  // The values index the scene's stage list, so Shapes is 0 and Front is 3; their order must match
  // the order of that list.
  enum class Kind { Shapes, Back, Pattern, Front };

  // With rewarded_second set, the first shape stays free and the rest become rewarded, not only
  // the second. It returns void because the ASSERT macros need that.
  void load(std::initializer_list<Kind> kinds, bool rewarded_second = false) {
    load_main_scene(21);
    maker = gm->canvas_soapEditor->get_component<SoapEditor>();
    ASSERT_NE(maker, nullptr);
    Stage::material_newBack.reset();
    Stage::material_newFront.reset();
    // The shipped scene holds the editor hidden; the test scene enables it.
    const auto found = engine().find_objects_of_type<StagesController>(true);
    ASSERT_EQ(found.size(), 1u);
    controller = found[0];
    root = &controller->object();
    EXPECT_EQ(root->name(), stage_editor_content::kObjectName);
    EXPECT_FALSE(root->active_self());
    // Kind indexes up to 3, so a shorter list would be read past its end below.
    ASSERT_EQ(controller->stages.size(), 4u);
    if (rewarded_second)
      for (auto& o : static_cast<ShapesStage*>(controller->stages[0].get())->data->shapes)
        if (o != static_cast<ShapesStage*>(controller->stages[0].get())->data->shapes.front()) o->optionType = OptionType::Rewarded;
    // The test scene plays the stages it names, in its own order.
    const std::vector<engine::Ref<Stage>> all = controller->stages;
    // The copy in all still holds the stages once the list is emptied. The activation below comes
    // last so that the controller starts with the chosen list and option types.
    controller->stages.clear();
    for (Kind k : kinds) controller->stages.push_back(all[static_cast<std::size_t>(k)]);
    root->set_active(true);
  }
  // Counts the logEvent calls whose arguments contain the name anywhere in their dumped text, so a
  // name that is part of a longer one counts both.
  int events(std::string_view name) {
    int n = 0;
    for (const auto& c : layer().journal().calls("logEvent"))
      if (c["args"].dump().find(std::string(name)) != std::string::npos) ++n;
    return n;
  }
  // Looks the tile up at each call, because the views change with the stage; a pointer kept from
  // one stage must not be used in the next.
  OptionView* tile(int i) { return controller->optionsController->optionViews[static_cast<std::size_t>(i)].get(); }
  std::string title() { return controller->stageTitleController->title->text(); }

  SoapEditor* maker = nullptr;
  Object* root = nullptr;
  StagesController* controller = nullptr;
};

}  // namespace

TEST_F(StageEditor, PlaysEveryStageInOrderAndStartsTheDesignedBarOnce) {
  load({Kind::Shapes, Kind::Back, Kind::Pattern, Kind::Front});
  EXPECT_TRUE(s->isSoapEditMode);
  EXPECT_EQ(controller->stageId, 0);
  EXPECT_EQ(title(), "Shape");
  ASSERT_EQ(controller->progressController->progressPoints.size(), 4u);
  EXPECT_EQ(controller->progressController->progressPoints[0]->progressState, ProgressState::InProgress);
  EXPECT_EQ(controller->progressController->progressPoints[3]->baseImage->sprite_name(), "endDot");
  // The first tile is chosen as the stage starts.
  ASSERT_EQ(controller->optionsController->optionViews.size(), 6u);
  EXPECT_TRUE(tile(0)->isSelected);
  // The soap object carries the asset's name without its last seven characters.
  const std::string first = maker->shapes[0].asset.substr(0, maker->shapes[0].asset.size() - 7);
  EXPECT_EQ(s->currentSoap->name(), first);
  ASSERT_TRUE(tile(2)->optionButton->click());
  engine().run_frames(1);
  EXPECT_FALSE(tile(0)->isSelected);
  const std::string third = maker->shapes[2].asset.substr(0, maker->shapes[2].asset.size() - 7);
  ASSERT_EQ(s->currentSoap->name(), third);
  EXPECT_EQ(events("soapMakerStarted"), 0) << "the designed bar waits for the last stage";

  ASSERT_TRUE(controller->nextStageButton->click());
  EXPECT_EQ(title(), "Colour");
  EXPECT_EQ(controller->progressController->progressPoints[0]->progressState, ProgressState::Completed);
  // With tile 1 chosen here, 2 in the pattern stage and 1 in the dot stage, the finished soap must
  // show backColor_array[1], textures[2] and frontColor_array[1].
  ASSERT_TRUE(tile(1)->optionButton->click());
  EXPECT_EQ(Stage::material_newBack->color(), maker->backColor_array[1]) << "a base colour colours both materials";
  EXPECT_EQ(Stage::material_newFront->color(), maker->backColor_array[1]);
  ASSERT_TRUE(controller->nextStageButton->click());
  ASSERT_TRUE(tile(2)->optionButton->click());
  EXPECT_EQ(Stage::material_newFront->color(), engine::colors::white) << "a pattern turns the dots white";
  ASSERT_TRUE(controller->nextStageButton->click());
  ASSERT_TRUE(tile(1)->optionButton->click());
  EXPECT_EQ(Stage::material_newBack->color(), maker->backColor_array[1]) << "dot colours leave the base";
  // This press closes the last stage. The one after it must not finish again, which the single
  // soapMakerStarted event below proves.
  ASSERT_TRUE(controller->nextStageButton->click());
  ASSERT_TRUE(controller->nextStageButton->click());  // a second press within the finish
  engine().run_seconds(1.0);

  EXPECT_FALSE(root->active_self());
  EXPECT_EQ(controller->stageId, -1);
  EXPECT_EQ(events("soapMakerStarted"), 1);
  auto* soap = s->currentSoap->get_component<HandleCuttedSoap>();
  ASSERT_NE(soap, nullptr);
  // The renderers hold two materials, base first and dots second. Comparing pointers for the first
  // shows that the soap uses the very material the stages coloured, not a copy.
  for (auto* r : soap->obj_layer1->get_components_in_children<engine::Renderer>(true)) {
    ASSERT_EQ(r->shared_materials().size(), 2u);
    EXPECT_EQ(r->shared_materials()[0], Stage::material_newBack);
    EXPECT_EQ(r->shared_materials()[0]->main_texture(), maker->textures[2]);
    EXPECT_EQ(r->shared_materials()[1]->color(), maker->frontColor_array[1]);
  }
  // The designed level ends as a soap-maker level.
  soap->start_routine("ChangeLevel_LevelComplete");
  ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(gm->panel_soapEditLevel.get()); }, 600));
  EXPECT_EQ(events("soapMakerCompleted"), 1);
}

TEST_F(StageEditor, ARewardedOptionUnlocksAfterItsVideoAndIsChosen) {
  load({Kind::Shapes}, true);
  OptionView* locked = tile(1);
  EXPECT_TRUE(locked->isRvLocked);
  EXPECT_TRUE(locked->rvIcon->active_self());
  // Each tile hears the rewarded-video service's readiness.
  Wexmoor::QVPlugins::QVPRewardedAdsEvents::ReadyEvent.raise(false);
  EXPECT_FALSE(locked->optionButton->is_interactable());
  EXPECT_TRUE(tile(0)->optionButton->is_interactable()) << "a free tile stays as it is";
  EXPECT_EQ(locked->rvIcon->get_component<engine::Image>()->color(), engine::Color(200, 200, 200, 0.5f));
  Wexmoor::QVPlugins::QVPRewardedAdsEvents::ReadyEvent.raise(true);
  EXPECT_TRUE(locked->optionButton->is_interactable());
  EXPECT_EQ(locked->rvIcon->get_component<engine::Image>()->color(), engine::Color(1, 1, 1, 1));
  ASSERT_TRUE(locked->optionButton->click());
  // The click only starts the video; the lock falls while the engine runs, and the tile is then
  // chosen without a second click.
  ASSERT_TRUE(engine().run_until([&] { return !locked->isRvLocked; }, 120));
  EXPECT_FALSE(locked->rvIcon->active_self());
  EXPECT_TRUE(locked->isSelected);
  EXPECT_FALSE(tile(0)->isSelected);
  EXPECT_EQ(controller->optionsController->SelectedOption(), locked->option);
  // With a single stage the next button finishes at once.
  ASSERT_TRUE(controller->nextStageButton->click());
  engine().run_seconds(1.0);
  EXPECT_FALSE(root->active_self());
}

// Without a shape stage nothing creates the two materials, so the colour and pattern clicks find
// them null and must leave them null.
TEST_F(StageEditor, ColourAndPatternStagesBeforeAnyShapeDoNoHarm) {
  load({Kind::Back, Kind::Pattern});
  EXPECT_EQ(Stage::material_newBack, nullptr);
  ASSERT_TRUE(tile(2)->optionButton->click());
  ASSERT_TRUE(controller->nextStageButton->click());
  ASSERT_TRUE(tile(1)->optionButton->click());
  EXPECT_EQ(Stage::material_newFront, nullptr);
}

// With no stage to open, enabling the editor goes straight to the finish, and the bar still starts
// once without a press of the next button.
TEST_F(StageEditor, AnEmptyStageListFinishesAtOnce) {
  load({});
  engine().run_seconds(1.0);
  EXPECT_FALSE(root->active_self());
  EXPECT_EQ(events("soapMakerStarted"), 1);
}
