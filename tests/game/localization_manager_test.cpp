// The localization table: which file the system language picks, what a lookup of a missing
// key gives, what a missing, damaged or duplicate-keyed file leaves behind, the one-manager
// rule across scene loads, the text binders, and the shipped English and Chinese tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/device/device.h"
#include "engine/storage/files.h"
#include "engine/storage/paths.h"
#include "engine/support/json.h"
#include "engine/support/log.h"
#include "engine/ui/graphic.h"
#include "game/settings/LocalizationManager.h"
#include "game/settings/LocalizedText.h"
#include "game/settings/LocalizedTextMesh.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::SystemLanguage;

// Gives each test its own temporary folder as the streaming-assets path, a reset device and a
// running engine, so a load without an explicit path finds only the tables that test wrote.
// Managers are made in two ways: through the engine, which loads the table at creation, or as
// plain local objects, on which the test calls LoadLocalizedText itself.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::log::set_stderr_enabled(false);
    // The system language is static device state, so a language set by an earlier test would
    // otherwise still decide which file this one loads.
    engine::Device::reset();
    engine::Paths::set_streaming_assets_path(assets_.path());
    fs::create_directories(folder());
    engine_ = std::make_unique<engine::Engine>();
    log_ = std::make_unique<engine::LogCapture>();
  }
  // The engine goes first, while the assets path and the log capture it may use are still in
  // place. The path is cleared here because assets_ is destroyed only after TearDown, and the
  // static path would then name a folder of a finished test.
  void TearDown() override {
    engine_->shutdown();
    engine_.reset();
    log_.reset();
    engine::Paths::set_streaming_assets_path({});
    engine::Device::reset();
    engine::log::set_stderr_enabled(true);
  }

  fs::path folder() const { return assets_.path() / "localization"; }
  // A failed ASSERT returns from this helper only, not from the calling test, which is marked as
  // failed but runs on.
  void write(const std::string& file, const std::string& text) {
    ASSERT_TRUE(engine::write_all_text(folder() / file, text));
  }
  // Takes a vector of pairs rather than a map so that entry order and repeated keys reach the
  // file; the duplicate-key test needs both. For example {{"a", "first"}} becomes {"items":
  // [{"key": "a", "value": "first"}]}.
  static std::string table(const std::vector<std::pair<std::string, std::string>>& entries) {
    engine::OrderedJson items = engine::OrderedJson::array();
    for (const auto& [k, v] : entries) items.push_back({{"key", k}, {"value", v}});
    return engine::to_json_text(engine::OrderedJson{{"items", items}});
  }
  // Adds the component through the engine, so the table is loaded and the static instance set by
  // the time this returns, with no frame run in between.
  LocalizationManager* create_manager(const std::string& name = "LocalizationManager") {
    return engine_->create_object(name)->add_component<LocalizationManager>();
  }
  // Looks at Error lines only, so a warning with the same words does not count. The capture keeps
  // lines until clear(), so a test with several cases has to clear it between them.
  bool logged_error_containing(const std::string& part) const {
    for (const auto& line : log_->texts(engine::LogLevel::Error))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  test_support::TempFolder assets_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::LogCapture> log_;
};

TEST_F(LocalizationTest, SystemLanguagePicksTheTableOnlySimplifiedChineseGetsTheChineseOne) {
  // Both files hold the same key with different values, so the value that comes back tells which
  // file was read.
  write("localization_en.json", table({{"txt_level", "Level"}}));
  write("localization_chn.json", table({{"txt_level", "关卡"}}));
  const struct {
    SystemLanguage language;
    const char* expected;
  } cases[] = {
      {SystemLanguage::ChineseSimplified, "关卡"}, {SystemLanguage::ChineseTraditional, "Level"},
      {SystemLanguage::English, "Level"},         {SystemLanguage::Japanese, "Level"},
      {SystemLanguage::Unknown, "Level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(engine::system_language_name(c.language));
    // Has to come before the load, since the language is read at that moment to pick the file.
    engine::Device::set_system_language(c.language);
    LocalizationManager manager;  // a fresh table, loaded as the manager loads it at creation
    manager.LoadLocalizedText();
    EXPECT_TRUE(manager.GetIsReady());
    EXPECT_EQ(manager.GetLocalizedValue("txt_level"), c.expected);
  }
}

TEST_F(LocalizationTest, ManagerIsReadyInTheFrameItIsCreatedAndMissingKeysGiveTheMissText) {
  write("localization_en.json", table({{"txt_level", "Level"}, {"continue", "Continue"}}));
  LocalizationManager* manager = create_manager();
  EXPECT_EQ(LocalizationManager::instance.get(), manager);
  EXPECT_TRUE(manager->GetIsReady());
  EXPECT_EQ(manager->GetLocalizedValue("continue"), "Continue");
  EXPECT_EQ(manager->GetLocalizedValue("no_such_key"), "Localized text not found");
  // An empty key takes the same path as an unknown one and gives the miss text, not an empty
  // string.
  EXPECT_EQ(manager->GetLocalizedValue(""), "Localized text not found");
  EXPECT_EQ(LocalizationManager::localized("txt_level"), "Level");
  // The system language is read once: a change later does not reload the table.
  engine::Device::set_system_language(SystemLanguage::ChineseSimplified);
  // Two frames give the manager the chance to react to the new language. No Chinese table was
  // written here, so a reload would lose "Level" instead of translating it.
  engine_->run_frames(2);
  EXPECT_EQ(manager->GetLocalizedValue("txt_level"), "Level");
}

TEST_F(LocalizationTest, UnreadableOrMisshapenFileLeavesAnEmptyUnreadyTableWithAClearError) {
  const struct {
    const char* name;
    const char* text;  // null: no file at all
  } cases[] = {
      {"missing file", nullptr},
      {"empty file", ""},
      {"not JSON", "{\"items\": [ {\"key\": \"a\""},
      {"top level is an array", "[{\"key\": \"a\", \"value\": \"b\"}]"},
      {"no items", "{\"entries\": []}"},
      {"items is not an array", "{\"items\": {\"key\": \"a\", \"value\": \"b\"}}"},
      {"entry value is a number", "{\"items\": [{\"key\": \"a\", \"value\": \"b\"}, {\"key\": \"c\", \"value\": 3}]}"},
      {"entry without a key", "{\"items\": [{\"value\": \"b\"}]}"},
      {"entry is not an object", "{\"items\": [\"a\"]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the table of the previous case. On the first case there is nothing to remove, which
    // fs::remove reports by returning false, not by throwing.
    fs::remove(folder() / "localization_en.json");
    // A null text leaves the file missing, while "" writes a file of zero length; the two are
    // separate cases.
    if (c.text) write("localization_en.json", c.text);
    // Without this, the error logged for one case would satisfy the check of the next.
    log_->clear();
    LocalizationManager manager;
    // A new manager is empty and not ready anyway, so the checks below would pass even if a failed
    // load did nothing. The stale entry and the raised flag prove that the load clears both.
    manager.localizedText["stale"] = "from before";
    manager.isReady = true;
    manager.LoadLocalizedText();
    EXPECT_FALSE(manager.GetIsReady());
    EXPECT_TRUE(manager.localizedText.empty());
    // In the "entry value is a number" case the entry for "a" is valid and comes first, yet it
    // must not be found: one bad entry rejects the whole file.
    EXPECT_EQ(manager.GetLocalizedValue("a"), "Localized text not found");
    EXPECT_TRUE(logged_error_containing("localization_en.json")) << "no error line naming the file";
  }
}

TEST_F(LocalizationTest, DuplicateKeyStopsTheLoadAtThatEntryAndTheTableIsNotReady) {
  // The third entry repeats "a". The load keeps "first" and "second", stops there, and never
  // reaches "c". Unlike a misshapen file, the entries read before the fault stay usable although
  // the manager is not ready.
  write("localization_en.json", table({{"a", "first"}, {"b", "second"}, {"a", "again"}, {"c", "after"}}));
  LocalizationManager* manager = create_manager();
  EXPECT_FALSE(manager->GetIsReady());
  EXPECT_EQ(manager->GetLocalizedValue("a"), "first");
  EXPECT_EQ(manager->GetLocalizedValue("b"), "second");
  EXPECT_EQ(manager->GetLocalizedValue("c"), "Localized text not found");
  EXPECT_TRUE(logged_error_containing("duplicate key \"a\""));
}

TEST_F(LocalizationTest, FirstManagerSurvivesSceneLoadsAndALaterCopyDestroysItself) {
  write("localization_en.json", table({{"txt_level", "Level"}}));
  engine::SceneRegistry::add("LocalizationTestScene", [](engine::Scene& scene) { scene.create("Ground"); });
  LocalizationManager* first = create_manager();
  // A Ref can be asked whether its object is still alive after the scene change, which a raw
  // pointer cannot.
  engine::Ref<LocalizationManager> firstRef = first;

  engine::Ref<LocalizationManager> second = create_manager("LocalizationManager (copy)");
  EXPECT_TRUE(second->GetIsReady()) << "the copy still loads its own table";
  // The copy is still alive right after creation, as the check above shows; its destruction takes
  // effect within this frame.
  engine_->step();
  EXPECT_FALSE(second.alive());
  EXPECT_EQ(LocalizationManager::instance, firstRef);

  // Loading another scene would normally take the old scene's objects away; the first manager has
  // to stay, with its table and the static instance intact.
  engine_->load_scene("LocalizationTestScene");
  engine_->step();
  ASSERT_TRUE(firstRef.alive());
  EXPECT_EQ(LocalizationManager::instance, firstRef);
  EXPECT_EQ(LocalizationManager::localized("txt_level"), "Level");
}

TEST_F(LocalizationTest, TextBindersWriteTheTranslationAtTheirFirstFrame) {
  write("localization_en.json", table({{"settings", "Settings"}}));
  create_manager();
  auto label = [&](const std::string& key, bool mesh) {
    engine::Object* o = engine_->create_object("label");
    // Kept inactive while it is put together, so the binder cannot start before its key is set.
    // Activating it at the end lets it start with both the placeholder and the key in place.
    o->set_active(false);
    if (mesh) {
      o->add_component<engine::WorldText>()->set_text("placeholder");
      o->add_component<LocalizedTextMesh>()->key = key;
    } else {
      o->add_component<engine::Text>()->set_text("placeholder");
      o->add_component<LocalizedText>()->key = key;
    }
    o->set_active(true);
    return o;
  };
  engine::Object* text = label("settings", false);
  engine::Object* mesh = label("settings", true);
  engine::Object* missing = label("unknown", false);
  EXPECT_EQ(text->get_component<engine::Text>()->text(), "placeholder") << "written at the first frame, not before";
  engine_->step();
  EXPECT_EQ(text->get_component<engine::Text>()->text(), "Settings");
  EXPECT_EQ(mesh->get_component<engine::WorldText>()->text(), "Settings");
  EXPECT_EQ(missing->get_component<engine::Text>()->text(), "Localized text not found");
}

TEST_F(LocalizationTest, LookupsWithoutAManagerGiveTheMissText) {
  // Nothing creates a manager in this test, so the static lookup has to cope with an instance that
  // refers to nothing. This also shows that earlier tests' engines left no live manager behind.
  EXPECT_FALSE(LocalizationManager::instance.alive());
  EXPECT_EQ(LocalizationManager::localized("txt_level"), "Localized text not found");
}

// ---- the shipped tables -----------------------------------------------------------------------

class LocalizationTablesTest : public LocalizationTest {
 protected:
  // Points into the source tree, not the temporary folder, so the tests below check the real
  // content files.
  static fs::path shipped(const char* file) {
    return fs::path(FROTHWICK_SOURCE_DIR) / "content" / "assets" / "localization" / file;
  }
  // The entries in file order.
  static std::vector<std::pair<std::string, std::string>> entries(const char* file) {
    std::vector<std::pair<std::string, std::string>> out;
    auto text = engine::read_all_text(shipped(file));
    // A file that cannot be read or parsed gives an empty list, so callers must check for that
    // before they compare anything.
    if (!text) return out;
    auto json = engine::parse_ordered_json(*text);
    if (!json) return out;
    for (const auto& item : (*json)["items"]) out.emplace_back(item["key"], item["value"]);
    return out;
  }
};

TEST_F(LocalizationTablesTest, BothTablesLoadAndHoldEveryKeyTheGameLooksUp) {
  std::vector<std::string> needed;
  for (const std::string* key : LocalizationManager::named_keys()) needed.push_back(*key);
  for (std::string_view key : LocalizationManager::scene_label_keys()) needed.emplace_back(key);
  // Keys other components name directly: praise words, level titles, panel texts.
  for (const char* key : {"smooth", "relaxing", "amazing", "so_satisfying", "txt_level", "txt_bonus_level",
                          "txt_glitter_level", "continue", "miss_out", "btn_close", "coins_collected_60",
                          "coins_collected_120", "you_won_50_coins1", "you_won_50_coins2"})
    needed.emplace_back(key);

  for (const char* file : {"localization_en.json", "localization_chn.json"}) {
    SCOPED_TRACE(file);
    LocalizationManager manager;
    // The explicit path bypasses the choice by system language, so both tables are checked in one
    // run.
    manager.LoadLocalizedText(shipped(file));
    ASSERT_TRUE(manager.GetIsReady());
    for (const std::string& key : needed) {
      // A lookup reports a miss only through its text, so comparing with the miss text is how an
      // absent key shows.
      EXPECT_NE(manager.GetLocalizedValue(key), LocalizationManager::missingTextString) << key;
      EXPECT_FALSE(manager.GetLocalizedValue(key).empty()) << key;
    }
  }
}

TEST_F(LocalizationTablesTest, ChineseTableTranslatesEveryEnglishKey) {
  const auto en = entries("localization_en.json");
  const auto chn = entries("localization_chn.json");
  // Two unreadable files would give two empty lists that agree with each other. The size check
  // after it also keeps chn[i] in range in the loop below.
  ASSERT_FALSE(en.empty());
  ASSERT_EQ(en.size(), chn.size());
  std::set<std::string> en_keys, chn_keys;
  for (const auto& [k, v] : en) en_keys.insert(k);
  for (const auto& [k, v] : chn) chn_keys.insert(k);
  EXPECT_EQ(en_keys, chn_keys);
  // A set drops repeats, so equal sizes mean that no English key occurs twice. As both key sets
  // and both entry counts match, the same holds for the Chinese table.
  EXPECT_EQ(en_keys.size(), en.size()) << "a key appears twice";
  // Entries are paired by position, so both files need to list their keys in the same order.
  for (std::size_t i = 0; i < en.size(); ++i) {
    SCOPED_TRACE(en[i].first);
    EXPECT_NE(en[i].second, chn[i].second) << "left untranslated";
    // Every Chinese text carries at least one CJK character (UTF-8 lead byte 0xE3 to 0xE9).
    bool cjk = false;
    // The bytes are read as unsigned char because a signed one would make 0xE5 negative and fail
    // the range. For example 关 is E5 85 B3: the lead byte matches, while continuation bytes end at
    // 0xBF and cannot.
    for (unsigned char ch : chn[i].second) cjk = cjk || (ch >= 0xE3 && ch <= 0xE9);
    EXPECT_TRUE(cjk) << chn[i].second;
  }
}

TEST(LocalizationKeys, NamedKeysKeepTheirOrderAndAreUnique) {
  const auto& keys = LocalizationManager::named_keys();
  EXPECT_EQ(*keys.front(), "txt_level");
  // Pins positions inside the list as well as its ends, so an entry added or removed before them
  // shows up as a shift.
  EXPECT_EQ(*keys[17], "double_coins");
  EXPECT_EQ(*keys[18], "knife_collection");
  EXPECT_EQ(*keys.back(), "coins_collected_120");
  // The constant is spelled PRICE but its key is spelled prize; lookups go by the string.
  EXPECT_EQ(LocalizationManager::PRICE_MACHINE, "prize_machine");
  EXPECT_EQ(LocalizationManager::PICK_A_BOX, "pick_box");
  std::set<std::string> unique;
  for (const std::string* key : keys) unique.insert(*key);
  EXPECT_EQ(unique.size(), keys.size());
}

}  // namespace
