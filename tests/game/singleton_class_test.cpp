// The shared game state at its creation on a fresh install and on restored records, its coin
// and knife operations, the level-kind tests and its analytics events through the stand-in
// native layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "engine/support/json.h"
#include "engine/support/random.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/storage/StoragePrefs.h"
#include "game_test_support.h"

namespace {

using Game::StoragePrefs;
using Game::Storage::StorageData;
using Game::Storage::StorageManager;
using game_test::GameScene;
using game_test::MainSceneOptions;
using game_test::MainSceneParts;

constexpr int kIntMax = std::numeric_limits<int>::max();

// Tests compare three places that must agree: the working copies in the shared state, the stored
// record and the scene. The helpers read the last two without changing them, since a read through
// StoragePrefs would add the missing key and spoil a check for its absence.
class SharedStateTest : public GameScene {
 protected:
  // The record's value, read without the read-miss copy of StoragePrefs.
  static std::optional<int> stored(const std::string& key) {
    const int* v = StorageManager::Instance().Data().intDatas.find(key);
    return v ? std::optional<int>(*v) : std::nullopt;
  }
  // The keys come in the order they were first written, which lets a test check the order of the
  // creation steps and not only their results.
  static std::vector<std::string> record_int_keys() {
    std::vector<std::string> keys;
    for (const auto& [key, value] : StorageManager::Instance().Data().intDatas) keys.push_back(key);
    return keys;
  }
  static bool active(const engine::Ref<engine::Object>& o) { return o->active_self(); }
  // One flag for each direct child in child order, so a whole row of children is compared at once
  // and an unexpected active one shows.
  static std::vector<bool> children_active(engine::Object& parent) {
    std::vector<bool> out;
    for (int i = 0; i < parent.child_count(); ++i) out.push_back(parent.child(i)->active_self());
    return out;
  }
  // The analytics events the native layer received: name and parameter JSON.
  std::vector<std::pair<std::string, engine::OrderedJson>> custom_events() {
    std::vector<std::pair<std::string, engine::OrderedJson>> out;
    for (auto& c : layer().journal().calls("logEvent")) {
      const auto& args = c["args"];
      EXPECT_EQ(args[0], 4) << "game events go to target 4";
      out.emplace_back(args[1].get<std::string>(), engine::OrderedJson::parse(args[2].get<std::string>()));
    }
    return out;
  }
};

}  // namespace

TEST_F(SharedStateTest, FreshInstallStoresTheDefaultsDrawsTheFirstKeyAndFixesTheSwitches) {
  show_tutorial_on_first_run();  // a fresh install: nothing stored before the game's first start
  restart();
  engine::Random::seed(17);
  // A separate stream with the same seed predicts the draw. The upper bound is exclusive, so the
  // result is 1, 2 or 3.
  const int expected_key = engine::RandomStream(17).range_int(1, 4);
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;

  EXPECT_EQ(SingletonClass::instance.get(), &s);
  EXPECT_EQ(p.root->scene(), &engine().persistent_scene()) << "survives scene loads";
  EXPECT_EQ(engine::Time::target_frame_rate(), 60);

  // Working copies.
  EXPECT_EQ(s.CURRENCY, 25);
  EXPECT_EQ(p.coins->text(), "25");
  EXPECT_EQ(s.SELECTED_KNIFE, 1);
  EXPECT_EQ(s.KEYS_COLLECTED, 0);
  EXPECT_EQ(s.KNIFE_COST, 50);
  EXPECT_EQ(s.KNIFE_COSTNewStoreKnife, 100);
  EXPECT_EQ(s.unlocked_knifes, std::vector<int>{1});
  EXPECT_TRUE(s.unlocked_specialKnifes.empty());
  EXPECT_TRUE(s.unlocked_knifesNewStoreKnife.empty());
  EXPECT_EQ(s.total_knifes, 9);
  EXPECT_EQ(s.MYSTERY_BOX_LIMIT, 5);
  EXPECT_EQ(s.MYSTERY_BOX_PROGRESS, 0.0f);
  EXPECT_FALSE(s.IS_SOUND_OFF || s.IS_VIBRATION_OFF || s.isFirstKnife || s.isFirstRareKnife);
  EXPECT_FALSE(s.goToBonusLevel || s.isBonusLevel || s.goToPeelingLevel || s.isPeelingLevel);
  EXPECT_EQ(s.SOAP_EDITOR_COUNTER, 0);

  // The first key draw, among soap numbers 1 to 3.
  EXPECT_EQ(s.NEXT_KEY_NUMBER, expected_key);
  EXPECT_EQ(s.KEY_INTERVAL, 2);
  EXPECT_EQ(s.IS_KEY_PRESENT, 1);
  // The offer schedule at level 1.
  EXPECT_FALSE(s.showSoapEditorAds);

  // Fixed switches and tuning.
  EXPECT_FALSE(s.AutoCut);
  EXPECT_TRUE(s.store && s.differentKnifePhysics && s.soapEditorAds && s.cleaning);
  EXPECT_EQ(s.slicingValue, 0.00367f);
  EXPECT_EQ(s.tapToCutSpeed, 8.5f);
  EXPECT_EQ(s.idletapToCutSpeed, 8.5f);
  EXPECT_EQ(s.knifeResistanceValue, 10.0f);

  // What it did to the scene.
  EXPECT_FALSE(active(p.autoCutPanel));
  EXPECT_FALSE(p.knifeStore->enabled());
  EXPECT_EQ(children_active(*p.knifePanel), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(active(p.soapEditorBtn));
  EXPECT_FALSE(active(p.soapEditPanle));
  EXPECT_TRUE(active(p.thingsToHide));
  for (const auto& holder : p.keyHolders) EXPECT_TRUE(active(holder));
  // Destroyed colliders are gone only after a step, hence the check after it.
  engine().step();
  for (const auto& c : p.defaultColliders) EXPECT_FALSE(c.alive()) << "default colliders are destroyed";
  for (const auto& c : p.cleanColliders) EXPECT_TRUE(c.alive()) << "cleaning colliders stay";

  // The record: every value read or written at creation, in the order of the creation steps.
  std::vector<std::string> keys = {"soap_editor_ads", "level_no", "soap_editor_counter", "next_key_no", "key_interval",
                                   "isBonusLevelOn", "isPeelingLevelOn", "soap_no", "is_key_present", "is_vibration_off",
                                   "is_sound_off", "isFirstKnife", "isFirstRareKnife", "currency", "selected_knife",
                                   "keys_collected", "knife_cost", "KNIFE_COSTNewStoreKnife", "knife1"};
  for (int n = 1; n <= 9; ++n) {
    if (n > 1) keys.push_back("knife" + std::to_string(n));
    keys.push_back("special_knife" + std::to_string(n));
    keys.push_back("knifeNewStoreKnife" + std::to_string(n));
  }
  EXPECT_EQ(record_int_keys(), keys);
  const std::pair<const char*, int> values[] = {
      {"soap_editor_ads", 3}, {"level_no", 1},         {"soap_no", 1},    {"next_key_no", expected_key},
      {"key_interval", 2},    {"is_key_present", 1},   {"currency", 25},  {"selected_knife", 1},
      {"keys_collected", 0},  {"knife_cost", 50},      {"knife1", 1},     {"knife2", 0},
      {"KNIFE_COSTNewStoreKnife", 100}, {"special_knife9", 0}, {"isBonusLevelOn", 0}};
  for (const auto& [key, value] : values) EXPECT_EQ(stored(key), value) << key;
  EXPECT_EQ(*StorageManager::Instance().Data().floatDatas.find("mystery_box_progress"), 0.0f);

  // ... and it reaches the record file: the next run loads the same record.
  StorageData saved = StorageManager::Instance().Data();
  restart();
  EXPECT_EQ(StorageManager::Instance().Data(), saved);
}

TEST_F(SharedStateTest, RestoredRecordIsReadIntoTheWorkingCopiesWithoutANewKeyDraw) {
  // Some values are neither 0 nor 1: the 2 for knife5 and isFirstRareKnife does not count as set,
  // while the 3 for is_vibration_off does.
  const std::pair<const char*, int> record[] = {
      {"level_no", 31},     {"soap_no", 31},        {"currency", 340},         {"selected_knife", 12},
      {"keys_collected", 2}, {"knife_cost", 150},   {"KNIFE_COSTNewStoreKnife", 200},
      {"knife1", 0},        {"knife3", 1},          {"knife7", 1},             {"special_knife2", 1},
      {"knifeNewStoreKnife4", 1}, {"knifeNewStoreKnife9", 1}, {"knife5", 2},
      {"isBonusLevelOn", 1}, {"isPeelingLevelOn", 1}, {"is_sound_off", 1},     {"is_vibration_off", 3},
      {"isFirstKnife", 1},  {"isFirstRareKnife", 2}, {"next_key_no", 33},      {"key_interval", 1},
      {"is_key_present", 1}, {"soap_editor_counter", 4}, {"soap_editor_ads", 31}};
  for (const auto& [key, value] : record) StoragePrefs::SetInt(key, value);
  StoragePrefs::SetFloat("mystery_box_progress", 4.0f);
  restart();

  // Seeded here so that the last check can tell whether creation used the random source: if it did
  // not, the next number is still the first one of a stream with seed 5.
  engine::Random::seed(5);
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  EXPECT_EQ(s.CURRENCY, 340);
  EXPECT_EQ(p.coins->text(), "340");
  EXPECT_EQ(s.SELECTED_KNIFE, 12);
  EXPECT_EQ(s.KEYS_COLLECTED, 2);
  EXPECT_EQ(s.KNIFE_COST, 150);
  EXPECT_EQ(s.KNIFE_COSTNewStoreKnife, 200);
  EXPECT_EQ(s.unlocked_knifes, (std::vector<int>{1, 3, 7})) << "knife1 is forced to 1; only a stored 1 counts";
  EXPECT_EQ(stored("knife1"), 1);
  EXPECT_EQ(s.unlocked_specialKnifes, std::vector<int>{2});
  EXPECT_EQ(s.unlocked_knifesNewStoreKnife, (std::vector<int>{4, 9}));
  EXPECT_TRUE(s.goToBonusLevel && s.isBonusLevel && s.goToPeelingLevel && s.isPeelingLevel);
  EXPECT_TRUE(s.IS_SOUND_OFF);
  EXPECT_TRUE(s.IS_VIBRATION_OFF) << "any non-zero value";
  EXPECT_TRUE(s.isFirstKnife);
  EXPECT_FALSE(s.isFirstRareKnife) << "only 1 counts";
  EXPECT_EQ(s.MYSTERY_BOX_LIMIT, 10);
  EXPECT_EQ(s.MYSTERY_BOX_PROGRESS, 4.0f);
  EXPECT_EQ(s.SOAP_EDITOR_COUNTER, 4);
  EXPECT_TRUE(s.showSoapEditorAds);
  EXPECT_EQ(stored("soap_editor_ads"), 31);
  // A key already drawn: no draw, the interval and the pending key stay.
  EXPECT_EQ(s.NEXT_KEY_NUMBER, 33);
  EXPECT_EQ(s.KEY_INTERVAL, 1);
  EXPECT_EQ(stored("key_interval"), 1);
  EXPECT_EQ(s.IS_KEY_PRESENT, 1);
  EXPECT_EQ(engine::Random::range_int(0, 1000000), engine::RandomStream(5).range_int(0, 1000000))
      << "the random source was not drawn from";
}

TEST_F(SharedStateTest, FirstKeyDrawIsUniformAmongTheStoredSoapNumberAndTheTwoAfterIt) {
  std::set<int> seen;
  // One seed could satisfy a narrower range, so twelve runs collect the results, and the set at
  // the end must hold each of the three numbers and nothing else.
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    restart();
    StoragePrefs::SetInt("soap_no", 40);
    // 0 means that no key was drawn yet. The interval and the pending flag start at 3 and 0, other
    // than the 2 and 1 expected, so both writes of the draw can be seen.
    StoragePrefs::SetInt("next_key_no", 0);
    StoragePrefs::SetInt("key_interval", 3);
    StoragePrefs::SetInt("is_key_present", 0);
    engine::Random::seed(seed);
    SingletonClass& s = *create_main_scene().shared;
    EXPECT_EQ(s.NEXT_KEY_NUMBER, engine::RandomStream(seed).range_int(40, 43));
    EXPECT_EQ(stored("next_key_no"), s.NEXT_KEY_NUMBER);
    EXPECT_EQ(stored("key_interval"), 2);
    EXPECT_EQ(stored("is_key_present"), 1);
    EXPECT_EQ(s.IS_KEY_PRESENT, 1) << "read after the draw";
    seen.insert(s.NEXT_KEY_NUMBER);
  }
  EXPECT_EQ(seen, (std::set<int>{40, 41, 42}));
}

TEST_F(SharedStateTest, SoapEditorOfferScheduleAndMysteryBoxLimitByLevel) {
  // An offer shows when the level equals the stored number. When the level has passed it, a later
  // one is stored: 30 with 27 gives 31, the next number with remainder 3 by 4. One still ahead,
  // such as 11 at level 8, is left alone. The limit rises from 5 to 10 between levels 30 and 31.
  struct Case {
    int level;
    std::optional<int> ads;  // stored "soap_editor_ads", none for a missing key
    bool show;
    int ads_after;
    int limit;
  } cases[] = {
      {1, std::nullopt, false, 3, 5},
      {3, 3, true, 3, 5},    // due now; the stored value stays
      {4, 3, false, 7, 5},   // a + 1: a + 4, and the next n % 4 == 3 from 4 is 7 too
      {5, 3, false, 7, 5},   // only the remainder rule
      {2, 1, false, 5, 5},   // a + 1 below level 4: a + 4 stands
      {7, 7, true, 7, 5},
      {8, 11, false, 11, 5},
      {30, 27, false, 31, 5},
      {31, 31, true, 31, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    restart();
    SingletonClass::set_level_no(c.level);
    if (c.ads) StoragePrefs::SetInt("soap_editor_ads", *c.ads);
    SingletonClass& s = *create_main_scene().shared;
    EXPECT_EQ(s.showSoapEditorAds, c.show);
    EXPECT_EQ(stored("soap_editor_ads"), c.ads_after);
    EXPECT_EQ(s.MYSTERY_BOX_LIMIT, c.limit);
  }
}

TEST_F(SharedStateTest, DamagedStoredIndicesAndCountsAreBroughtBackIntoRange) {
  struct Case {
    const char* key;
    int value;
    // A pointer to member lets one table cover several fields of the shared state. The selected
    // knife is reset to 1 outside 1 to 27, while the key count and the interval are moved to the
    // nearer end of 0 to 3.
    int SingletonClass::*field;
    int expected;
  } cases[] = {
      {"selected_knife", 0, &SingletonClass::SELECTED_KNIFE, 1},
      {"selected_knife", 28, &SingletonClass::SELECTED_KNIFE, 1},
      {"selected_knife", -5, &SingletonClass::SELECTED_KNIFE, 1},
      {"selected_knife", kIntMax, &SingletonClass::SELECTED_KNIFE, 1},
      {"selected_knife", 27, &SingletonClass::SELECTED_KNIFE, 27},
      {"keys_collected", 7, &SingletonClass::KEYS_COLLECTED, 3},
      {"keys_collected", -1, &SingletonClass::KEYS_COLLECTED, 0},
      {"keys_collected", 3, &SingletonClass::KEYS_COLLECTED, 3},
      {"key_interval", -4, &SingletonClass::KEY_INTERVAL, 0},
      {"key_interval", 99, &SingletonClass::KEY_INTERVAL, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
    restart();
    // A draw would write 2 to key_interval and hide what happens to the stored value, so a
    // non-zero number is set first.
    StoragePrefs::SetInt("next_key_no", 5);  // no key draw
    StoragePrefs::SetInt(c.key, c.value);
    SingletonClass& s = *create_main_scene().shared;
    EXPECT_EQ(s.*(c.field), c.expected);
    std::vector<std::string> warnings;
    // Lines of other components are left out. A value in range must warn nothing, and a damaged
    // one exactly once with its key in quotes.
    for (const auto& line : log().texts(engine::LogLevel::Warning))
      if (line.rfind("SingletonClass: ", 0) == 0) warnings.push_back(line);
    if (c.value == c.expected) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(std::string("\"") + c.key + "\""), std::string::npos) << warnings[0];
    }
  }

  // At level 1 the limit is 5, so 1e30 comes down to 5 and 4.5 stays. Infinity is not treated as a
  // large number: like NaN and the negative value it gives 0.
  struct FloatCase {
    float stored;
    float expected;
  } progress[] = {{std::nanf(""), 0}, {-3, 0}, {1e30f, 5}, {std::numeric_limits<float>::infinity(), 0}, {4.5f, 4.5f}};
  for (const FloatCase& c : progress) {
    SCOPED_TRACE(c.stored);
    restart();
    StoragePrefs::SetFloat("mystery_box_progress", c.stored);
    EXPECT_EQ(create_main_scene().shared->MYSTERY_BOX_PROGRESS, c.expected);
  }

  // Values near the end of the int range: no sum overflows.
  restart();
  SingletonClass::set_level_no(kIntMax);
  SingletonClass::set_soap_number(kIntMax);
  StoragePrefs::SetInt("next_key_no", 0);
  // The stored offer is one below the level, so the next would be four further on, past the
  // largest int; it stops at kIntMax instead. The key draw, counted up from the soap number, faces
  // the same edge.
  StoragePrefs::SetInt("soap_editor_ads", kIntMax - 1);
  StoragePrefs::SetInt("currency", kIntMax);
  SingletonClass& s = *create_main_scene().shared;
  EXPECT_EQ(stored("soap_editor_ads"), kIntMax);
  EXPECT_GE(s.NEXT_KEY_NUMBER, kIntMax - 3);
  // Coins added at the top are dropped; the sum does not wrap to a negative number, in the working
  // copy or the record.
  s.UpdateCurrency(10);
  EXPECT_EQ(s.CURRENCY, kIntMax);
  EXPECT_EQ(stored("currency"), kIntMax);
}

TEST_F(SharedStateTest, ChangeKnifeShowsTheModelAndTakesSpeedAndBounceFromItsType) {
  // Types by knife number: 1 -> 0, 2 -> 1, 3 -> 2, 4 -> 3, 5 -> 0, 6 -> 1, ...
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  // Type 0 gives 3.5 and -6.5, type 2 zeros, type 3 -3.5 and 5. Knife 13 has type 12 % 4 = 0.
  // Knives 2 and 6 have type 1 and so repeat the row above them; the order of the rows matters.
  struct Step {
    int knife;
    float speed, bounce;
  } steps[] = {
      {1, 3.5f, -6.5f},
      {2, 3.5f, -6.5f},  // type 1 keeps the previous model's values
      {3, 0.0f, 0.0f},
      {4, -3.5f, 5.0f},
      {6, -3.5f, 5.0f},
      {13, 3.5f, -6.5f},
  };
  std::vector<bool> shown(SingletonClass::KnifeNumberCount, false);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.knife);
    s.SELECTED_KNIFE = step.knife;
    s.ChangeKnife();
    // Knife numbers start at 1 and child indices at 0. The flags are kept from row to row.
    shown[static_cast<std::size_t>(step.knife - 1)] = true;
    EXPECT_EQ(children_active(*p.knifeModels), shown) << "other models are not hidden here";
    EXPECT_EQ(s.KnifeSpeed, step.speed);
    EXPECT_EQ(s.bounceValue, step.bounce);
  }

  // A knife number outside the models and the types (written by another component) is refused.
  for (int bad : {0, -1, 28}) {
    SCOPED_TRACE(bad);
    s.SELECTED_KNIFE = bad;
    s.ChangeKnife();
    EXPECT_EQ(children_active(*p.knifeModels), shown);
    EXPECT_EQ(s.KnifeSpeed, 3.5f);
    EXPECT_EQ(s.bounceValue, -6.5f);
  }
  EXPECT_TRUE(log().contains("SingletonClass: no knife model 28 to show"));
}

TEST_F(SharedStateTest, KnifeTypesShorterThanTheModelsKeepSpeedAndBounce) {
  MainSceneOptions options;
  // Three types for 27 models: knife 1 takes type 3, and knife 12 has a model but no type. Its
  // model is shown all the same, with speed and bounce kept from knife 1.
  options.knifeType = {3, 0, 2};
  MainSceneParts p = create_main_scene(options);
  SingletonClass& s = *p.shared;
  s.ChangeKnife();
  EXPECT_EQ(s.KnifeSpeed, -3.5f);
  s.SELECTED_KNIFE = 12;
  s.ChangeKnife();
  EXPECT_TRUE(p.knifeModels->child(11)->active_self());
  EXPECT_EQ(s.KnifeSpeed, -3.5f);
  EXPECT_EQ(s.bounceValue, 5.0f);
}

TEST_F(SharedStateTest, UpdateCurrencyShowsAndStoresTheTextVariantOnlyShows) {
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  s.UpdateCurrency(15);
  EXPECT_EQ(s.CURRENCY, 40);
  EXPECT_EQ(p.coins->text(), "40");
  EXPECT_EQ(stored("currency"), 40);
  // 40 less 50 gives -10: the amount is not held at zero. Only the label and the working copy
  // change.
  s.UpdateCurrencyText(-50);
  EXPECT_EQ(s.CURRENCY, -10);
  EXPECT_EQ(p.coins->text(), "-10");
  EXPECT_EQ(stored("currency"), 40) << "not stored";
  s.UpdateCurrency(0);
  EXPECT_EQ(stored("currency"), -10) << "reaches the record at the next UpdateCurrency";
}

TEST_F(SharedStateTest, PropertiesReadTheRecordAtEveryGetAndWriteThrough) {
  create_main_scene();
  // One row per property: the key, the default for a missing key, and the static accessors, which
  // work on the record without the shared state object.
  struct Prop {
    const char* key;
    int def;
    int (*get)();
    void (*set)(int);
  } props[] = {
      {"soap_no", 1, &SingletonClass::soap_number, &SingletonClass::set_soap_number},
      {"level_no", 1, &SingletonClass::level_no, &SingletonClass::set_level_no},
      {"level_noOverall", 1, &SingletonClass::level_noOverall, &SingletonClass::set_level_noOverall},
      {"level_noSoapMaker", 1, &SingletonClass::level_noSoapMaker, &SingletonClass::set_level_noSoapMaker},
      {"level_noGlitterLevel", 0, &SingletonClass::level_noGlitterLevel, &SingletonClass::set_level_noGlitterLevel},
      {"level_noGlitterLevelStarted", 0, &SingletonClass::level_noGlitterLevelStarted,
       &SingletonClass::set_level_noGlitterLevelStarted},
      {"LAST_MISSIONID_LEVEL", 0, &SingletonClass::LAST_MISSIONID_LEVEL, &SingletonClass::set_LAST_MISSIONID_LEVEL},
  };
  for (const Prop& prop : props) {
    SCOPED_TRACE(prop.key);
    EXPECT_EQ(prop.get(), prop.def);
    prop.set(42);
    EXPECT_EQ(stored(prop.key), 42);
    StoragePrefs::SetInt(prop.key, 43);
    EXPECT_EQ(prop.get(), 43) << "nothing cached";
  }
}

TEST_F(SharedStateTest, GlitterAndMatch3AnswerNoWithoutARemoteLookup) {
  stand_ins::NativeSettings settings;
  // The four glitter switches are set to true remotely, so an answer of no cannot come from a
  // missing value. The fifth name is a control that has to reach the lookup.
  for (const char* key : {"glitter_simple", "glitter_sfx_simple", "glitter_designed", "glitter_sfx_designed", "other_switch"})
    settings.set_remote_value(key, "true");
  restart(settings);
  SingletonClass::set_level_no(6);  // 5 is in the glitter schedule
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  // Creation may look up switches of its own; clearing the journal leaves only the lookups of the
  // calls below.
  layer().journal().clear();

  EXPECT_FALSE(s.IsGlitterDesigned());
  EXPECT_FALSE(s.IsGlitterSimple());
  EXPECT_FALSE(s.IsGlitterSFX());
  EXPECT_FALSE(s.IsGlitter());
  EXPECT_FALSE(s.IsMatch3());
  EXPECT_FALSE(s.shouldHaveGlitterLevel || s.isGlitterLevel || s.goToGlitterLevel);
  EXPECT_EQ(children_active(p.glitterEffect->object()), (std::vector<bool>{false, true, true, true}));
  EXPECT_FALSE(stored("isGlitterLevelOn").has_value());
  EXPECT_TRUE(layer().journal().calls("getStringValue").empty()) << "the four switches are not looked up";
  EXPECT_TRUE(RemoteConfigHelper::GetBool("other_switch", false)) << "other switches are";
  EXPECT_EQ(layer().journal().calls("getStringValue").size(), 1u);

  // The schedules.
  ASSERT_EQ(s.glitterLevels.size(), 102u);
  EXPECT_EQ(std::vector<int>(s.glitterLevels.begin(), s.glitterLevels.begin() + 10),
            (std::vector<int>{5, 8, 11, 15, 19, 22, 26, 31, 32, 37}));
  EXPECT_EQ(s.glitterLevels.back(), 497);
  ASSERT_EQ(s.match3Levels.size(), 101u);
  EXPECT_EQ(std::vector<int>(s.match3Levels.begin(), s.match3Levels.begin() + 10),
            (std::vector<int>{4, 7, 10, 14, 18, 21, 25, 30, 35, 40}));
  EXPECT_EQ(s.match3Levels.back(), 495);
}

TEST_F(SharedStateTest, AnalyticsEventsCarryTheirParametersInOrder) {
  // "rvClicked" reports adReady 1 with or without a video, "rvImpression" reports 1 only with both
  // a video and the facade, and "rvWatched" leaves adReady out. With increment the stored mission
  // number 7 goes out as 8.
  struct Case {
    const char* name;
    bool video_ready;
    bool with_facade;
    const char* event;
    const char* location;
    bool increment;
    const char* expected;
  } cases[] = {
      {"clicked", true, true, "rvClicked", "X", true, R"({"location":"X","adReady":1,"lastMissionID":8})"},
      {"clicked, no video", false, true, "rvClicked", "X", false, R"({"location":"X","adReady":1,"lastMissionID":7})"},
      {"impression, ready", true, true, "rvImpression", "DoubleCoins", false,
       R"({"location":"DoubleCoins","adReady":1,"lastMissionID":7})"},
      {"impression, not ready", false, true, "rvImpression", "DoubleCoins", true,
       R"({"location":"DoubleCoins","adReady":0,"lastMissionID":8})"},
      {"impression, no facade", true, false, "rvImpression", "GetMoreCoin", false,
       R"({"location":"GetMoreCoin","adReady":0,"lastMissionID":7})"},
      {"watched", true, true, "rvWatched", "GetMoreCoin", false, R"({"location":"GetMoreCoin","lastMissionID":7})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stand_ins::NativeSettings settings;
    settings.rewarded.ready = c.video_ready;
    restart(settings);
    MainSceneOptions options;
    options.with_facade = c.with_facade;
    SingletonClass& s = *create_main_scene(options).shared;
    SingletonClass::set_LAST_MISSIONID_LEVEL(7);
    engine().run_frames(2);  // the service layer reports its videos
    // Startup and the two frames can log events of their own, so the journal is emptied just
    // before the call, which must then give exactly one.
    layer().journal().clear();
    s.SendAnalyticsEvent(c.event, c.location, c.increment);
    auto events = custom_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, c.event);
    // Parsing and dumping the expected text evens out the spacing but keeps the key order, so
    // swapped parameters fail.
    EXPECT_EQ(events[0].second.dump(), engine::OrderedJson::parse(c.expected).dump());
  }
}

TEST_F(SharedStateTest, OptionalMissionEventKeepsTheLastLevelName) {
  SingletonClass& s = *create_main_scene().shared;
  // The mission number sent is the overall level less one, 10 - 1 = 9, and the optional level is
  // the stored glitter level 2.
  SingletonClass::set_level_noOverall(10);
  SingletonClass::set_level_noGlitterLevel(2);
  layer().journal().clear();
  s.SendOptionalMissionEvent("optionalMissionStarted", "Glitter_3");
  // An empty name does not replace the last one, so the second event repeats "Glitter_3".
  s.SendOptionalMissionEvent("optionalMissionCompleted", "");
  auto events = custom_events();
  ASSERT_EQ(events.size(), 2u);
  const std::string expected = R"({"lastMissionID":9,"optionalLevelID":2,"optionalLevelName":"Glitter_3"})";
  EXPECT_EQ(events[0].first, "optionalMissionStarted");
  EXPECT_EQ(events[0].second.dump(), engine::OrderedJson::parse(expected).dump());
  EXPECT_EQ(events[1].first, "optionalMissionCompleted");
  EXPECT_EQ(events[1].second.dump(), engine::OrderedJson::parse(expected).dump());
  EXPECT_EQ(s.levelName, "Glitter_3");
}

TEST_F(SharedStateTest, ASecondCopyInALaterSceneDestroysItselfAndLeavesTheFirst) {
  MainSceneParts p = create_main_scene();
  // Two traces for the copy to disturb: with 0 stored a creation step would draw a key, and a
  // fresh read of the record would set CURRENCY back from 99, which is only in the working copy.
  StoragePrefs::SetInt("next_key_no", 0);
  p.shared->CURRENCY = 99;
  engine::Ref<engine::Object> second;
  engine::SceneRegistry::add("SharedStateLater", [&second](engine::Scene& scene) {
    engine::Object* o = scene.create("SingletonClass");
    o->add_component<SingletonClass>();
    second = o;
  });
  engine().load_scene("SharedStateLater");
  // The copy gives itself up during the load but is gone only after the next step, so it can still
  // be inspected here.
  ASSERT_TRUE(second.alive());
  EXPECT_EQ(second->get_component<SingletonClass>()->glitterLevels.size(), 102u) << "schedules are built in both cases";
  engine().step();
  EXPECT_FALSE(second.alive());
  EXPECT_TRUE(p.root.alive()) << "kept across the load";
  EXPECT_EQ(SingletonClass::instance.get(), p.shared.get());
  EXPECT_EQ(p.shared->CURRENCY, 99);
  EXPECT_EQ(stored("next_key_no"), 0) << "the copy ran no creation step";
}

TEST_F(SharedStateTest, PeelingSoundByMethodNameOnlyWhileTheSoundIsOn) {
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  ASSERT_TRUE(s.call_method("Audioplay"));
  EXPECT_TRUE(p.peelingAudio->is_playing());
  ASSERT_TRUE(s.call_method("AudioPause"));
  EXPECT_TRUE(p.peelingAudio->is_paused());
  // The flag is set on the working copy alone, and the refused start shows in the play count,
  // which stays at 1.
  s.IS_SOUND_OFF = true;
  s.Audioplay();
  EXPECT_EQ(p.peelingAudio->play_count(), 1);
}

TEST_F(SharedStateTest, MissingSceneReferencesAreReportedAndCreationCompletes) {
  // The component is added bare, without the scene's panels, labels or lists. An unset reference
  // must cost a log line and no more: the coins, the instance and the record are still set up.
  engine::Object* o = engine().create_object("SingletonClass");
  SingletonClass* s = o->add_component<SingletonClass>();
  EXPECT_EQ(SingletonClass::instance.get(), s);
  EXPECT_EQ(s->CURRENCY, 25);
  EXPECT_EQ(stored("knife1"), 1);
  for (const char* line : {"SingletonClass: knifePanel is not set", "SingletonClass: txt_currency is not set",
                           "SingletonClass: thingsToHide is not set"})
    EXPECT_TRUE(log().contains(line)) << line;
  s->ChangeKnife();
  EXPECT_TRUE(log().contains("SingletonClass: knife_model is not set"));
}

TEST_F(SharedStateTest, RemarkShowsAPraiseWordAndOnAPeelingBarStopsTheGlitter) {
  MainSceneParts p = create_main_scene();
  SingletonClass& s = *p.shared;
  // The label starts hidden because Remark also has to show it.
  engine::Object* label = engine().create_object("remark_txt");
  label->set_active(false);
  s.remark_txt = label->add_component<engine::Text>();
  // One word in the list leaves the choice no freedom.
  s.remark_string = {"amazing"};
  s.Remark();
  EXPECT_TRUE(label->active_self());
  EXPECT_EQ(s.remark_txt->text(), "Localized text not found") << "no localization table in this scene";

  // Mode 0 leaves the running effect alone and mode 1 stops it; the effect is started first so
  // that both can be seen.
  p.glitterEffect->play();
  s.peelingMode = 0;
  s.Remark();
  EXPECT_TRUE(p.glitterEffect->is_playing());
  s.peelingMode = 1;
  s.Remark();
  EXPECT_FALSE(p.glitterEffect->is_playing());
  s.NextLevel();  // no level-end controller in this scene: nothing happens
}
