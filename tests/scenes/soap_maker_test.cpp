// The soap maker in the main scene: the offer's video opens it, its four steps with their pages,
// the reward videos that unlock the next page, the designed bar that starts as the level with
// the chosen shape, colours and pattern on its materials, and that level's end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/input/input.h"
#include "engine/input/scripted_finger.h"
#include "engine/render/renderer.h"
#include "engine/support/random.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "foundation/storage/StoragePrefs.h"
#include "game/knife/TouchHandler.h"
#include "game/level/GameManager.h"
#include "game/soap/HandleCuttedSoap.h"
#include "game/windows/WindowManager.h"
#include "game_features/soapmaker/SoapEditor.h"
#include "scenes/main_scene.h"
#include "tests/scenes/main_scene_fixture.h"

namespace {

using engine::Object;

// Fixture for the soap maker. load() finds the editor in the main scene, and open_editor() then
// goes the player's way into it: the level ends, the results panel opens and its offer is taken.
// Most tests need both calls, in that order.
class SoapMaker : public scene_test::MainSceneFixture {
 protected:
  void load() {
    load_main_scene(9);
    ASSERT_TRUE(gm->canvas_soapEditor);
    editor = gm->canvas_soapEditor->get_component<SoapEditor>();
    ASSERT_NE(editor, nullptr);
  }
  // Ends the level on the table and takes the results panel's soap-maker offer.
  void open_editor(const std::function<void()>& before_offer = {}) {
    auto* h = bar()->get_component<HandleCuttedSoap>();
    // Starting the level-end routine by name spares the cutting; the results panel opens just as
    // after a played level.
    h->start_routine("ChangeLevel_LevelComplete");
    ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(gm->gameOver_panel.get()); }, 600));
    // With the automatic continue on, the controller could bring the next bar before the offer has
    // been taken.
    s->autoNextLevel = false;
    // The hook runs with the results panel open and the level end already handled, so state set
    // here is met by the opening of the editor and not by the end of the level.
    if (before_offer) before_offer();
    gm->WatchOpenSoapEditorAd();
    // The editor opens only once the reward video has finished, hence the wait.
    ASSERT_TRUE(engine().run_until([&] { return gm->canvas_soapEditor->active_in_hierarchy(); }, 120));
    ASSERT_EQ(WindowManager::Top(), gm->canvas_soapEditor.get());
  }
  // The bar is looked up on each call because every shape choice replaces it. A pointer kept from
  // before a choice can refer to a destroyed bar.
  Object* bar() const { return s->currentSoap.get(); }
  // Counts the logged events whose arguments contain the name anywhere in their text form. One
  // name that is part of another would count both, so pass a full, distinct event name.
  int events(std::string_view name) {
    int n = 0;
    for (const auto& c : layer().journal().calls("logEvent"))
      if (c["args"].dump().find(std::string(name)) != std::string::npos) ++n;
    return n;
  }
  // Returns an empty string both when the tile has no image and when the image has no sprite, so
  // an unfilled tile can be compared with "".
  std::string tile_sprite(const engine::Ref<Object>& panel, int k) {
    engine::Image* img = SoapEditor::TileImage(panel.get(), k);
    return img && img->sprite() ? img->sprite()->name : "";
  }
  // A missing image gives a colour with negative components, so a comparison with a real colour
  // fails instead of reading through a null pointer.
  engine::Color tile_color(const engine::Ref<Object>& panel, int k) {
    engine::Image* img = SoapEditor::TileImage(panel.get(), k);
    return img ? img->color() : engine::Color(-1);
  }
  // A missing panel, child or button gives false, as does a button that refuses the tap, so one
  // ASSERT_TRUE covers all four.
  bool click(Object* panel, const char* child) {
    Object* o = panel ? panel->find_child(child) : nullptr;
    auto* b = o ? o->get_component<engine::Button>() : nullptr;
    return b && b->click();
  }

  SoapEditor* editor = nullptr;
};

}  // namespace

TEST_F(SoapMaker, TheContentIsCompleteAndTheShuffleKeepsIconsWithTheirItems) {
  load();
  // The sizes fit pages of three tiles: 15 shapes make 5 pages, 21 textures make 7, and 12 colours
  // make 4. A change here also changes the page counts in the paging test.
  ASSERT_EQ(editor->shapes.size(), 15u);
  ASSERT_EQ(editor->shape_img.size(), 15u);
  ASSERT_EQ(editor->textures.size(), 21u);
  ASSERT_EQ(editor->pattern_img.size(), 21u);
  EXPECT_EQ(editor->backColor_array.size(), 12u);
  EXPECT_EQ(editor->frontColor_array.size(), 12u);
  ASSERT_TRUE(editor->mat1 && editor->mat2);
  for (const char* p : {"_Color", "_Shininess", "_SpecColor"}) EXPECT_TRUE(editor->mat1->has_property(p)) << p;
  // The arrays are shuffled when the editor opens, so the pairing below is checked only after
  // this.
  open_editor();
  std::set<std::string> shapes;
  // The last 7 characters, ".prefab", are cut off and the rest is lowered, so "SoapShape7.prefab"
  // becomes "soapshape7" and can be compared with the icon's name.
  for (std::size_t i = 0; i < editor->shapes.size(); ++i) {
    // "SoapShape7.prefab" goes with "shape_icon_soapshape7".
    std::string asset = editor->shapes[i].asset.substr(0, editor->shapes[i].asset.size() - 7);
    for (char& c : asset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(editor->shape_img[i]->name, "shape_icon_" + asset);
    // The set drops duplicates, so if the shuffle had doubled one shape and lost another, its size
    // would fall below 15.
    shapes.insert(asset);
  }
  EXPECT_EQ(shapes.size(), 15u) << "a swap shuffle keeps every shape once";
  for (std::size_t i = 0; i < editor->textures.size(); ++i) EXPECT_EQ(editor->pattern_img[i]->texture, editor->textures[i]);
}

TEST_F(SoapMaker, TheOfferOpensTheEditorAtPageZeroWithTheFirstShapeOnTheTable) {
  load();
  open_editor();
  EXPECT_TRUE(s->isSoapEditMode);
  EXPECT_TRUE(editor->panel_shapes->active_self());
  EXPECT_FALSE(editor->panel_colorBack->active_self());
  // On page 0, tile k shows item k. Comparing with the array as it stands now makes the check
  // independent of the shuffle.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tile_sprite(editor->panel_shapes, k), editor->shape_img[static_cast<std::size_t>(k)]->name);
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(bar(), editor->newSoap.get());
  EXPECT_EQ(bar()->name(), editor->shapes[0].asset.substr(0, editor->shapes[0].asset.size() - 7));
  EXPECT_EQ(events("soapMakerStarted"), 0) << "the bar waits for the last step";
  // Tick marks: the first tile of each step.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(editor->tic[static_cast<std::size_t>(i)]->active_self(), i % 3 == 0) << i;
}

TEST_F(SoapMaker, GrantsShowTheNextPageAndWrapToPageZero) {
  load();
  open_editor();
  // Pointers to members let one loop drive all four steps, each with its own grant, page count and
  // page number.
  struct Case {
    void (SoapEditor::*grant)();
    int pages;
    engine::Ref<Object> SoapEditor::*panel;
    int SoapEditor::*page;
  };
  for (const Case& c : {Case{&SoapEditor::GrantShapeReward, 5, &SoapEditor::panel_shapes, &SoapEditor::shapeSlot_no},
                        Case{&SoapEditor::GrantBackColorReward, 4, &SoapEditor::panel_colorBack, &SoapEditor::back_colorSlot_no},
                        Case{&SoapEditor::GrantPatternReward, 7, &SoapEditor::panel_pattern, &SoapEditor::patternSlot_no},
                        Case{&SoapEditor::GrantFrontColorReward, 4, &SoapEditor::panel_colorFront, &SoapEditor::front_colorSlot_no}}) {
    // Each grant moves one page on. With 5 pages the numbers run 1, 2, 3, 4 and then 0, so the
    // last grant must wrap around.
    for (int n = 1; n <= c.pages; ++n) {
      (editor->*c.grant)();
      EXPECT_EQ(editor->*c.page, n % c.pages);
    }
  }
  // The full round above left every step on page 0, so one more grant shows page 1, whose tiles
  // are items 3, 4 and 5.
  editor->GrantShapeReward();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tile_sprite(editor->panel_shapes, k), editor->shape_img[static_cast<std::size_t>(3 + k)]->name);
  editor->GrantBackColorReward();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tile_color(editor->panel_colorBack, k), editor->backColor_array[static_cast<std::size_t>(3 + k)]);
  editor->GrantPatternReward();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tile_sprite(editor->panel_pattern, k), editor->pattern_img[static_cast<std::size_t>(3 + k)]->name);
}

TEST_F(SoapMaker, RewardVideosGrantInsideTheEditorAndOutOfRangeIdsDoNothing) {
  load();
  open_editor();
  // The ids 0 and 5 lie just outside the range on either side. They must start nothing, so neither
  // the page nor the success message may change in the frames that follow.
  gm->WatchSoapEditorAd(0);
  gm->WatchSoapEditorAd(5);
  engine().run_frames(10);
  EXPECT_EQ(editor->shapeSlot_no, 0);
  EXPECT_FALSE(gm->canvas_soapEditor->find_child("SuccessReward")->active_self());
  ASSERT_TRUE(click(editor->panel_shapes.get(), "btn_reward"));
  // The page turns only after the video has ended, so the test waits for the number rather than
  // checking right after the tap.
  ASSERT_TRUE(engine().run_until([&] { return editor->shapeSlot_no == 1; }, 120));
  Object* success = gm->canvas_soapEditor->find_child("SuccessReward");
  EXPECT_TRUE(success->active_self());
  EXPECT_EQ(success->find_child("Panel/Text")->get_component<engine::Text>()->text(), "New shapes unlocked");
  // After one grant the first tile shows item 3, the first of the second page.
  EXPECT_EQ(tile_sprite(editor->panel_shapes, 0), editor->shape_img[3]->name);
  // A grant changes no choice: the bar on the table is still the first shape.
  EXPECT_EQ(bar()->name(), editor->shapes[0].asset.substr(0, editor->shapes[0].asset.size() - 7));
  // Id 4 is the top of the range and belongs to the front colours. The same success panel is used
  // again with another text.
  gm->WatchSoapEditorAd(4);
  ASSERT_TRUE(engine().run_until([&] { return editor->front_colorSlot_no == 1; }, 120));
  EXPECT_EQ(success->find_child("Panel/Text")->get_component<engine::Text>()->text(), "New colors unlocked");
}

TEST_F(SoapMaker, TheDesignedBarStartsWithItsShapeColoursAndPatternAndEndsAsASoapMakerLevel) {
  load();
  open_editor();
  const int made_before = SingletonClass::level_noSoapMaker();
  // The flag is set here so that the 0 found at the end proves that finishing the level cleared
  // it.
  Game::StoragePrefs::SetInt("isBonusLevelOn", 1);
  // Options are numbered from 1 and arrays from 0: on page 0, option2 is item 1. The same holds
  // for option3 of the back colours, item 2, and option1 of the front colours, item 0.
  ASSERT_TRUE(click(editor->panel_shapes.get(), "option2"));
  engine().run_frames(2);
  const std::string shape = editor->shapes[1].asset.substr(0, editor->shapes[1].asset.size() - 7);
  ASSERT_EQ(bar()->name(), shape);
  // The tick has to move: the new tile gets it and the old one loses it.
  EXPECT_TRUE(editor->tic[1]->active_self());
  EXPECT_FALSE(editor->tic[0]->active_self());
  EXPECT_EQ(events("soapMakerStarted"), 0) << "a shape choice starts no level of its own";
  ASSERT_TRUE(click(editor->panel_shapes.get(), "btn_done"));
  EXPECT_TRUE(editor->panel_colorBack->active_self());
  ASSERT_TRUE(click(editor->panel_colorBack.get(), "option3"));
  ASSERT_TRUE(click(editor->panel_colorBack.get(), "btn_done"));
  // The pattern step starts from the first texture, with white dots.
  EXPECT_EQ(editor->material_newBack->main_texture(), editor->textures[0]);
  EXPECT_EQ(editor->material_newFront->color(), engine::colors::white);
  ASSERT_TRUE(click(editor->panel_pattern.get(), "option2"));
  ASSERT_TRUE(click(editor->panel_pattern.get(), "btn_done"));
  ASSERT_TRUE(click(editor->panel_colorFront.get(), "option1"));
  ASSERT_TRUE(click(editor->panel_colorFront.get(), "btn_done"));
  ASSERT_TRUE(click(editor->panel_colorFront.get(), "btn_done"));  // a second press within the close delay
  // One second is longer than the close delay, so both presses have had their effect by now, and
  // the event count further down must still be 1.
  engine().run_seconds(1.0);

  EXPECT_FALSE(gm->canvas_soapEditor->active_self());
  EXPECT_FALSE(WindowManager::IsOpen(gm->canvas_soapEditor.get()));
  EXPECT_TRUE(editor->panel_shapes->active_self()) << "ready for the next visit";
  EXPECT_FALSE(editor->camera_soapEditor->active_self());
  EXPECT_TRUE(gm->knifeObj->active_self());
  EXPECT_EQ(events("soapMakerStarted"), 1);
  ASSERT_EQ(bar()->name(), shape);
  // The expected colours are the ones tapped above: option3 of the back colours and option1 of the
  // front colours, both on page 0.
  const engine::Color base = editor->backColor_array[2];
  const engine::Color dots = editor->frontColor_array[0];
  auto* soap = bar()->get_component<HandleCuttedSoap>();
  // Without this count, the loops below would also pass if they found no renderer at all.
  int renderers = 0;
  for (const auto& layer : soap->obj_layers)
    for (auto* r : layer->get_components_in_children<engine::Renderer>(true)) {
      ++renderers;
      // Slot 0 is the base and slot 1 the dots. The order matters, since swapping them would
      // exchange the two chosen colours.
      ASSERT_EQ(r->shared_materials().size(), 2u);
      EXPECT_EQ(r->shared_materials()[0]->color(), base);
      EXPECT_EQ(r->shared_materials()[1]->color(), dots);
      // Both materials use the chosen pattern, textures[1] from option2, and not the first texture
      // that the pattern step began with.
      EXPECT_EQ(r->shared_materials()[0]->main_texture(), editor->textures[1]);
      EXPECT_EQ(r->shared_materials()[1]->main_texture(), editor->textures[1]);
      EXPECT_FLOAT_EQ(r->shared_materials()[0]->get_float("_Shininess"), 0.01f);
      EXPECT_FLOAT_EQ(r->shared_materials()[1]->get_float("_Shininess"), 0.313f);
      EXPECT_EQ(r->shared_materials()[1]->get_color("_SpecColor"), engine::Color(0, 0, 0, 1));
      // The first two components are the tiling and the last two the offset: the pattern repeats
      // four times in each direction and is not shifted.
      EXPECT_EQ(r->shared_materials()[1]->get_color("_MainTex_ST"), engine::Color(4, 4, 0, 0));
    }
  EXPECT_GT(renderers, 6 * 10);

  // The level of the designed bar ends as a soap-maker level.
  engine::Ref<Object> played = bar();
  soap->start_routine("ChangeLevel_LevelComplete");
  // A designed bar ends on its own panel instead of the usual results panel.
  ASSERT_TRUE(engine().run_until([&] { return WindowManager::IsOpen(gm->panel_soapEditLevel.get()); }, 600));
  EXPECT_EQ(events("soapMakerCompleted"), 1);
  ASSERT_TRUE(gm->panel_soapEditLevel->get_component<engine::Button>()->click());
  // The count is compared with the one taken before the editor was used, so progress stored
  // earlier does not matter.
  EXPECT_EQ(SingletonClass::level_noSoapMaker(), made_before + 1);
  EXPECT_EQ(Game::StoragePrefs::GetInt("isBonusLevelOn", -1), 0);
  EXPECT_FALSE(s->isSoapEditMode);
  // The null check is needed because the place on the table may be empty between two bars, and an
  // empty place would also differ from the played bar.
  ASSERT_TRUE(engine().run_until([&] { return bar() && bar() != played.get(); }, 600)) << "a regular level follows";
  EXPECT_TRUE(WindowManager::list_openWindows.empty());
}

TEST_F(SoapMaker, DoneEditingTwiceStartsTheBarOnce) {
  load();
  open_editor();
  editor->DoneEditing();
  // The second call comes before any frame has run, while the close is still under way, and must
  // not log a second start.
  editor->DoneEditing();
  engine().run_frames(3);
  EXPECT_EQ(events("soapMakerStarted"), 1);
  EXPECT_FALSE(gm->canvas_soapEditor->active_self());
}

// The back key pops the editor as any other window, through its own close: the knife, the main
// canvas and the designed bar come back, and a second press does not start the bar again.
TEST_F(SoapMaker, TheBackKeyClosesTheEditorAsItsLastStepDoes) {
  load();
  open_editor();
  auto finger = std::make_shared<engine::ScriptedFinger>();
  // The finger is installed only now, because opening the editor needs no touch input.
  engine::Input::set_driver(finger);
  ASSERT_EQ(WindowManager::Top(), gm->canvas_soapEditor.get());
  finger->press_back();
  engine().run_frames(3);
  EXPECT_FALSE(gm->canvas_soapEditor->active_self());
  EXPECT_FALSE(WindowManager::IsOpen(gm->canvas_soapEditor.get()));
  EXPECT_TRUE(gm->canvas->active_self());
  EXPECT_TRUE(gm->knifeObj->active_self());
  ASSERT_NE(bar(), nullptr);
  EXPECT_EQ(events("soapMakerStarted"), 1);
  // The close is called directly because the editor has left the stack, so another back key would
  // no longer reach it.
  editor->CloseByBackKey();
  engine().run_frames(3);
  EXPECT_EQ(events("soapMakerStarted"), 1);
}

TEST_F(SoapMaker, ReopeningReshufflesAndStartsAtPageZero) {
  load();
  open_editor();
  // Two steps are moved to page 1 first, so that the zeros below show a real reset.
  editor->GrantShapeReward();
  editor->GrantPatternReward();
  // Switching the canvas off and on runs the editor's opening again without a level end or a
  // video.
  gm->canvas_soapEditor->set_active(false);
  gm->canvas_soapEditor->set_active(true);
  EXPECT_EQ(editor->shapeSlot_no, 0);
  EXPECT_EQ(editor->patternSlot_no, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tile_sprite(editor->panel_shapes, k), editor->shape_img[static_cast<std::size_t>(k)]->name);
}

TEST_F(SoapMaker, ShortArraysAreNotIndexedPastTheirEnd) {
  load();
  open_editor();
  // Each array is cut to a different shortage: with 4 shapes page 1 holds a single item, with 2
  // back colours the third tile is empty, and there are no textures at all.
  editor->shapes.resize(4);
  editor->shape_img.resize(4);
  editor->backColor_array.resize(2);
  editor->textures.clear();
  editor->GrantShapeReward();  // page 1: one shape of three
  Object* before = bar();
  // Tile 2 of page 1 would be item 3 + 2 = 5, past the four shapes, so the bar on the table has to
  // stay.
  editor->SelectShape(2);
  EXPECT_EQ(bar(), before);
  // Tile 0 of page 1 is item 3, the last one there is, so this choice does replace the bar.
  editor->SelectShape(0);
  engine().run_frames(1);
  EXPECT_NE(bar(), before);
  // Tile 1 would be item 4, which no longer exists, so it must be blank and not keep an icon from
  // the page before.
  EXPECT_EQ(tile_sprite(editor->panel_shapes, 1), "");
  editor->SelectBackColor(2);
  editor->DoneShape();
  editor->DoneBackColor();
  // With no textures even item 0 is out of range, and the material is left without a texture.
  editor->SelectPattern(0);
  editor->ApplyTexture();
  EXPECT_EQ(editor->material_newBack->main_texture(), nullptr);
}

TEST_F(SoapMaker, OpeningRemovesTheKeyOfTheBarOnTheTable) {
  load();
  auto* handler = gm->knifeObj->get_component<TouchHandler>();
  ASSERT_NE(handler, nullptr);
  Object* key = engine::create_object("key of the bar");
  // The Ref is made while the key exists, so it can report the key's end without touching freed
  // memory.
  engine::Ref<Object> key_ref(key);
  open_editor([&] {
    handler->spawned_key = key;
    Game::StoragePrefs::SetInt("is_key_present", 1);
    // The next key's number is set to that of the current bar, which marks the key as belonging to
    // this bar.
    s->NEXT_KEY_NUMBER = SingletonClass::soap_number();
  });
  engine().run_frames(2);
  EXPECT_FALSE(key_ref.alive());
}

TEST_F(SoapMaker, ShapeTapsLeaveNoMaterialsOrBarsBehind) {
  load();
  open_editor();
  // A weak pointer does not keep the material alive, so it expires only when the editor and the
  // old bars have all let go of it.
  std::weak_ptr<engine::Material> first_back = editor->material_newBack;
  engine::Ref<Object> first_bar = bar();
  // The taps go round the three tiles, 0, 1, 2, 0 and so on, with no frame between them, so many
  // replaced bars are waiting to be removed at once.
  for (int i = 0; i < 20; ++i) editor->SelectShape(i % 3);
  engine().run_frames(2);
  EXPECT_TRUE(first_back.expired()) << "a shape choice lets the previous materials go";
  EXPECT_FALSE(first_bar.alive());
  int bars = 0;
  // A bar already marked for destruction may still be found, so it is left out of the count; only
  // the last chosen bar may remain.
  for (auto* h : engine().find_objects_of_type<HandleCuttedSoap>(true))
    if (!h->object().destroy_pending()) ++bars;
  EXPECT_EQ(bars, 1);
}

TEST_F(SoapMaker, ARewardThatArrivesAfterTheEditorWentDoesNothing) {
  load();
  open_editor();
  gm->WatchSoapEditorAd(3);
  // The editor is destroyed while the video is still running, so the reward arrives with nothing
  // to receive it. The 120 frames give it time to come.
  engine::destroy(gm->canvas_soapEditor.get());
  engine().run_frames(120);
  // The controller's reference must read as empty now, since that is what a late reward can check
  // before it grants anything.
  EXPECT_FALSE(gm->canvas_soapEditor);
  gm->WatchSoapEditorAd(3);  // nothing to grant on: no fault either
  engine().run_frames(120);
}
