// The facade's set-up, profiles and triggers, the cloud branches without and with a module, the
// default sinks and the sample.
#include <gtest/gtest.h>

#include "engine/support/log.h"
#include "session_state/sample.h"
#include "session_state_test_support.h"

namespace session_state_test {
namespace {

using Lines = std::vector<std::string>;

// Trigger names match exactly: a different letter case or an empty name counts as disabled rather
// than as an error.
TEST(SessionStateProfiles, DefaultsDuplicatesAndLetterCase) {
  TemplateProfile profile;
  EXPECT_EQ(profile.MaxBackupCount(), 5);
  EXPECT_EQ(profile.triggers.size(), 12u);
  EXPECT_TRUE(profile.IsTriggerEnabled("OnCriticalProgress"));
  EXPECT_FALSE(profile.IsTriggerEnabled("OnPeriodicSave"));
  EXPECT_FALSE(profile.IsTriggerEnabled("oncriticalprogress"));
  EXPECT_FALSE(profile.IsTriggerEnabled(""));

  // OnValidate drops the entry without a name and folds the repeated one, where the last value
  // wins: true then false leaves a single disabled entry.
  profile.triggers = {{"OnCriticalProgress", true}, {"", true}, {"OnCriticalProgress", false}};
  profile.OnValidate();
  EXPECT_FALSE(profile.IsTriggerEnabled("OnCriticalProgress"));
  EXPECT_EQ(profile.Triggers().size(), 1u);

  // A direct write to the field is brought into range by OnValidate, which clamps to 1 to 20: 0
  // becomes 1 and 21 becomes 20.
  profile.maxBackupCount = 0;
  profile.OnValidate();
  EXPECT_EQ(profile.MaxBackupCount(), 1);
  profile.maxBackupCount = 21;
  profile.OnValidate();
  EXPECT_EQ(profile.MaxBackupCount(), 20);
}

TEST_F(SessionStateTest, TheShippedProductionProfileSavesTheGamesRecord) {
  auto production = Utils::LoadProfileTemplate(ProfileDefs::Production);
  ASSERT_NE(production, nullptr);
  EXPECT_TRUE(production->IsTriggerEnabled(TriggerDefs::OnCriticalProgress));
  EXPECT_GE(production->MaxBackupCount(), 1);
  EXPECT_LE(production->MaxBackupCount(), 20);
  // An empty or unknown name gives a null profile, not an exception, so callers must check the
  // result.
  EXPECT_EQ(Utils::LoadProfileTemplate(""), nullptr);
  EXPECT_EQ(Utils::LoadProfileTemplate("profile_missing"), nullptr);

  // A cloud profile asset loads by both loaders.
  auto cloud = std::make_shared<CloudProfile>();
  // The asset is registered under game_services/session_state/ plus this name, in a store that
  // outlives the test; the removal at the end keeps it from later tests.
  Utils::AddProfileAsset("profile_test_cloud", cloud);
  EXPECT_EQ(Utils::LoadProfileTemplate("profile_test_cloud"), cloud);
  EXPECT_EQ(Utils::LoadCloudProfileTemplate("profile_test_cloud"), cloud);
  // A cloud profile also loads as a plain one, but not the other way round: asking for the
  // production profile as a cloud profile gives null.
  EXPECT_EQ(Utils::LoadCloudProfileTemplate(ProfileDefs::Production), nullptr);
  engine::Resources::remove_asset("game_services/session_state/profile_test_cloud");
}

TEST_F(SessionStateTest, SwitchingProfilesChangesTheNextOperation) {
  Start();
  EXPECT_TRUE(SessionStatePlugin::IsTriggerEnabled(TriggerDefs::OnCriticalProgress));
  auto strict = std::make_shared<TemplateProfile>();
  // Only this trigger is on, so the save that SaveLevel makes is refused until a profile that
  // enables its trigger is back.
  strict->triggers = {{TriggerDefs::OnLevelComplete, true}};
  SessionStatePlugin::SwitchProfile(strict);
  EXPECT_FALSE(SaveLevel(1));
  SessionStatePlugin::SwitchProfile("profile_missing");  // keeps the current profile
  EXPECT_TRUE(logger->contains(LogLevel::Error, "Profiler: profile is null"));
  // Still false, so the failed switch left the strict profile in force; a fall-back to production
  // would give true here.
  EXPECT_FALSE(SessionStatePlugin::IsTriggerEnabled(TriggerDefs::OnCriticalProgress));
  SessionStatePlugin::SwitchProfile(ProfileDefs::Production);
  EXPECT_TRUE(SaveLevel(1));
}

TEST_F(SessionStateTest, InitRunsOnceAndReadsTheZarpFile) {
  // One set-up of the plugin. The zarp field is the file's text, warnsMissing tells whether the
  // engine log must report the file as not found, cloudFlag is the remote flag the manager ends
  // with, and info lists the exact Info lines in order.
  struct Case {
    const char* zarp;
    bool warnsMissing;
    bool cloudFlag;
    Lines info;
  };
  // Only a JSON boolean under enablePlayerData counts. An array, broken text or the string yes
  // leave the flag off without a not-found warning. An explicit false logs twice, once for the
  // file and once for the result.
  const std::vector<Case> cases = {
      {"", true, false, {"Cloud features disabled (enablePlayerData = false)."}},
      {"[true]", false, false, {"Cloud features disabled (enablePlayerData = false)."}},
      {"{not json", false, false, {"Cloud features disabled (enablePlayerData = false)."}},
      {R"({"enablePlayerData":"yes"})", false, false, {"Cloud features disabled (enablePlayerData = false)."}},
      {R"({"enablePlayerData":false})", false, false,
       {"Cloud features disabled by ZARP file (enablePlayerData = False).",
        "Cloud features disabled (enablePlayerData = false)."}},
      {R"({"enablePlayerData":true})", false, true,
       {"Cloud features enabled by ZARP file (enablePlayerData = True).",
        "No cloud profile provided. Cloud features will be disabled."}},
  };
  for (const Case& c : cases) {
    // Init ignores calls after the first, so without this reset just the first case would be
    // tested.
    SessionStatePlugin::ResetForTests();
    logger->lines.clear();
    engine::LogCapture capture;
    config_.ProfileTemplate = ProfileDefs::Production;
    config_.Logger = logger;
    SessionStatePlugin::Init(&config_, nullptr, c.zarp);
    EXPECT_EQ(capture.contains("[SessionStatePlugin] ZARP file not found"), c.warnsMissing) << c.zarp;
    EXPECT_EQ(logger->texts(LogLevel::Info), c.info) << c.zarp;
    EXPECT_EQ(SessionStatePlugin::GetManager().EnablePlayerDataByRemote(), c.cloudFlag) << c.zarp;
    // Holds for the last case too: the flag alone turns nothing on while no cloud profile is
    // configured.
    EXPECT_FALSE(SessionStatePlugin::IsCloudSaveEnabled());
    EXPECT_TRUE(SessionStatePlugin::IsInitialized());
  }

  engine::LogCapture capture;
  auto other = std::make_shared<RecordingLogger>();
  SessionStateConfig second;
  second.Logger = other;
  SessionStatePlugin::Init(&second, nullptr, "{}");
  EXPECT_EQ(capture.texts(engine::LogLevel::Warning),
            Lines{"[SessionStatePlugin] Already initialized. Subsequent calls to Init will be ignored."});
  EXPECT_TRUE(other->lines.empty());
  EXPECT_TRUE(SessionStatePlugin::IsTriggerEnabled(TriggerDefs::OnCriticalProgress));
}

TEST_F(SessionStateTest, BeforeInitSavesAreCancelledSilently) {
  engine::LogCapture capture;
  EXPECT_FALSE(SaveLevel(1));
  EXPECT_EQ(SessionStatePlugin::Load<TestRecord>(), nullptr);
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_FALSE(fs::exists(StorageDir()));
}

TEST_F(SessionStateTest, WithoutACloudModuleEveryCloudOperationSaysSo) {
  Start();
  logger->lines.clear();
  auto task = SessionStatePlugin::GetFromCloudAsync(TriggerDefs::OnCriticalProgress);
  ASSERT_TRUE(task.is_completed());
  EXPECT_EQ(task.result(), std::nullopt);
  EXPECT_EQ(SessionStatePlugin::GetCachedCloudData<TestRecord>(), std::nullopt);
  // With no cloud data the result is the default for the asked type: an empty optional for a
  // record, but 0 for an int, so a 0 does not prove that anything was cached.
  EXPECT_EQ(SessionStatePlugin::GetCachedCloudData<int>(), std::optional<int>(0));
  SessionStatePlugin::ClearCachedCloudData();
  SessionStatePlugin::EnableCloudSave(true);
  // Clear also clears the cached cloud data, which is why the clearing message appears a second
  // time as the sixth line.
  SessionStatePlugin::Clear();
  EXPECT_EQ(logger->texts(LogLevel::Info),
            (Lines{"Cannot get from cloud: Cloud save is disabled or CloudModule not available",
                   "Cannot get cached cloud data: Cloud save is disabled or CloudModule not available",
                   "Cannot get cached cloud data: Cloud save is disabled or CloudModule not available",
                   "Cannot clear cached cloud data: Cloud save is disabled or CloudModule not available",
                   "Cannot enable/disable cloud save: Cloud save is disabled or CloudModule not available",
                   "Cannot clear cached cloud data: Cloud save is disabled or CloudModule not available"}));
  EXPECT_FALSE(SessionStatePlugin::IsCloudSaveEnabled());
}

// A cloud module that records what the manager hands it.
class FakeCloudModule : public ICloudModule {
 public:
  bool IsModuleEnabled() const override { return enabled; }
  void SetModuleEnabled(bool value) override { enabled = value; }
  void SaveToCloud(const std::string&, const std::string&, const PlayerProperties&) override {}
  void Init(std::shared_ptr<CloudProfile> profile, std::shared_ptr<ILogger>, std::shared_ptr<IEventReporter>,
            std::shared_ptr<IDataSerializer> serializer) override {
    initProfile = profile;
    this->serializer = serializer;
  }
  // Records the call, then rebuilds both sides through the type-erased comparison, which knows the
  // record type that the module does not. The local record goes first and the cached one second,
  // which fixes the sign of the result. A test that saves with a comparison must fill cached
  // beforehand, because it is dereferenced here.
  void TryTriggerCloudSave(const std::string& triggerKey, const std::string& dataString,
                           const PlayerProperties& playerProfile, const ErasedComparison* comparison) override {
    tries.push_back({triggerKey, dataString, playerProfile, comparison != nullptr});
    if (comparison) {
      std::any local = comparison->deserialize(*serializer, dataString);
      std::any cloud = comparison->deserialize(*serializer, *cached);
      lastComparison = comparison->compare(local, cloud);
    }
  }
  engine::Task<std::optional<std::string>> GetFromCloudAsync(const std::string&) override {
    return engine::task_from_result<std::optional<std::string>>(std::string("reply"));
  }
  std::optional<std::string> GetCachedCloudDataString() const override { return cached; }
  void ClearCachedCloudData() override { cached.reset(); }
  void EnableModule(bool value) override { enabled = value; }
  engine::Event<>& OnProfileUpdated() override { return profileUpdated; }

  struct Try {
    std::string key, text;
    PlayerProperties properties;
    bool withComparison;
  };
  bool enabled = false;
  std::shared_ptr<CloudProfile> initProfile;
  std::shared_ptr<IDataSerializer> serializer;
  std::optional<std::string> cached;
  std::vector<Try> tries;
  // Starts at 99 so that the expected 1 can come only from a comparison that ran.
  int lastComparison = 99;
  engine::Event<> profileUpdated;
};

TEST_F(SessionStateTest, AConfiguredCloudModuleIsReachedThroughTheFacade) {
  auto cloudProfile = std::make_shared<CloudProfile>();
  cloudProfile->enablePlayerDataByRemoteDefault = true;
  Utils::AddProfileAsset("profile_test_cloud", cloudProfile);
  auto module = std::make_shared<FakeCloudModule>();
  // The factory hands out this same object instead of making one, so the test can look into the
  // module the manager uses.
  Manager::SetCloudModuleFactory([module] { return module; });
  config_.CloudProfileTemplate = "profile_test_cloud";
  Start();
  EXPECT_EQ(module->initProfile, cloudProfile);
  EXPECT_FALSE(SessionStatePlugin::IsCloudSaveEnabled());  // the module starts disabled
  SessionStatePlugin::EnableCloudSave(true);
  EXPECT_TRUE(SessionStatePlugin::IsCloudSaveEnabled());

  int raised = 0;
  auto subscription = SessionStatePlugin::OnProfileUpdated().subscribe([&] { ++raised; });
  // Raised on the module and received through the facade, so the plugin passes the event on.
  module->profileUpdated.raise();
  EXPECT_EQ(raised, 1);

  module->cached = JsonDataSerializer().Serialize(RecordAtLevel(4));
  EXPECT_EQ(SessionStatePlugin::GetCachedCloudData<TestRecord>(), RecordAtLevel(4));
  // The extractor turns the record into the player profile that travels with the cloud save. XP
  // arrives as profile.xp with its value as text, and the id comes from PlayerIdSource, not from
  // the extractor.
  ProfileExtractor<TestRecord> extractor = [](const TestRecord&) {
    auto profile = std::make_shared<PlayerProfile>("nick", "avatar");
    profile->AddProperty("XP", 64);
    return profile;
  };
  SessionStatePlugin::GetManager().PlayerIdSource = [] { return std::string("player-1"); };
  TestRecord record = RecordAtLevel(6);
  ASSERT_TRUE(SessionStatePlugin::Save<TestRecord>(TriggerDefs::OnCriticalProgress, record, &CompareLevel, extractor));
  ASSERT_EQ(module->tries.size(), 1u);
  EXPECT_EQ(module->tries[0].key, TriggerDefs::OnCriticalProgress);
  EXPECT_EQ(module->tries[0].text, JsonDataSerializer().Serialize(record));
  EXPECT_EQ(module->tries[0].properties,
            (PlayerProperties{{"profile.xp", "64"}, {"profile.playerId", "player-1"}, {"profile.nickname", "nick"},
                              {"profile.avatarURL", "avatar"}}));
  // Level 6 locally against the cached level 4: a positive result, with the local record first.
  EXPECT_EQ(module->lastComparison, 1);

  SessionStatePlugin::Clear();
  EXPECT_FALSE(module->cached.has_value());
  // The factory is static and holds the module through its capture, so it is reset here; otherwise
  // later managers could get this fake.
  Manager::SetCloudModuleFactory(nullptr);
  engine::Resources::remove_asset("game_services/session_state/profile_test_cloud");
}

TEST(SessionStatePlayerProfile, ReservedNamesAreRefused) {
  PlayerProfile profile("n", "a");
  // Reserved names are compared without regard to letter case, so these spellings are refused as
  // well.
  EXPECT_THROW(profile.AddProperty("NickName", 1), std::invalid_argument);
  EXPECT_THROW(profile.AddProperty("avatarUrl", 1), std::invalid_argument);
  profile.AddProperty("b", 1);
  profile.AddProperty("a", engine::Boxed());
  // B and b are one key. The second value replaces the first but keeps its place, so b stays ahead
  // of a with the value 2, and the null value of a becomes empty text.
  profile.AddProperty("B", 2);
  EXPECT_EQ(profile.GetAllProperties("id"),
            (PlayerProperties{{"profile.b", "2"}, {"profile.a", ""}, {"profile.playerId", "id"},
                              {"profile.nickname", "n"}, {"profile.avatarURL", "a"}}));
}

TEST(SessionStateSinks, DefaultLoggerAndReporterLines) {
  engine::LogCapture capture;
  DefaultLogger logger;
  logger.Log(LogLevel::Debug, "d");
  logger.Log(LogLevel::Info, "i");
  logger.Log(LogLevel::Warning, "w");
  logger.Log(LogLevel::Error, "e");
  Sample::LoggerSample sample;
  sample.Log(LogLevel::Info, "s");
  DefaultEventReporter reporter;
  engine::BoxedMap data;
  // These three show how values print: in the order they were set, null as nothing after the
  // colon, and true as True.
  data.set("count", 3);
  data.set("none", nullptr);
  data.set("flag", true);
  reporter.SendEvent("some_event", data);
  reporter.SendEvent("no_map", std::nullopt);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].text, "[SessionState] [Debug] d");
  // Debug has its own tag but goes out at the engine's Info level; warnings and errors keep
  // theirs.
  EXPECT_EQ(lines[0].level, engine::LogLevel::Info);
  EXPECT_EQ(lines[1].text, "[SessionState] [Info] i");
  EXPECT_EQ(lines[2].text, "[SessionState] [Warning] w");
  EXPECT_EQ(lines[2].level, engine::LogLevel::Warning);
  EXPECT_EQ(lines[3].text, "[SessionState] [Error] e");
  EXPECT_EQ(lines[3].level, engine::LogLevel::Error);
  EXPECT_EQ(lines[4].text, "[Sample] [Info] s");
  EXPECT_EQ(lines[5].text,
            "[[SessionState]] DefaultEventReporter: send event: some_event - {\n\tcount: 3\n\tnone: \n\tflag: True\n}");
  EXPECT_EQ(lines[6].text, "[[SessionState]] DefaultEventReporter: send event: no_map - {\n}");
}

// The default logger takes every level exactly while the engine log has an output.
TEST(SessionStateSinks, DefaultLoggerTakesLinesWhileTheEngineLogHasAnOutput) {
  // The setting is shared by the whole process, so the old value is kept and put back at the end.
  const bool was = engine::log::stderr_enabled();
  engine::log::set_stderr_enabled(false);
  DefaultLogger logger;
  EXPECT_FALSE(logger.IsLogged(LogLevel::Debug));
  EXPECT_FALSE(logger.IsLogged(LogLevel::Error));
  {
    // A capture counts as an output, so lines are taken although stderr is still off.
    engine::LogCapture capture;
    EXPECT_TRUE(logger.IsLogged(LogLevel::Debug));
  }
  engine::log::set_stderr_enabled(true);
  EXPECT_TRUE(logger.IsLogged(LogLevel::Info));
  engine::log::set_stderr_enabled(was);
}

TEST(SessionStateSinks, SerializersWriteCompactJsonInMemberOrder) {
  TestRecord r = RecordAtLevel(2);
  for (std::shared_ptr<IDataSerializer> s :
       {std::shared_ptr<IDataSerializer>(std::make_shared<JsonDataSerializer>()),
        std::shared_ptr<IDataSerializer>(std::make_shared<DefaultDataSerializer>())}) {
    const std::string text = s->Serialize(r);
    // Member order, not alphabetical: version leads and floatDatas follows intDatas. Both
    // serializers must give this exact text without spaces.
    EXPECT_EQ(text, R"({"version":1,"intDatas":{"CURRENCY":102,"level_no":2},"floatDatas":{"volume":0.1},)"
                    R"("stringDatas":{"selected_knife":"knife_2"}})");
    EXPECT_EQ(s->Deserialize<TestRecord>(text), r);
    EXPECT_EQ(s->Deserialize<TestRecord>("null"), std::nullopt);
    EXPECT_EQ(s->Deserialize<TestRecord>(""), std::nullopt);
    EXPECT_ANY_THROW(s->Deserialize<TestRecord>("{oops"));
  }
}

TEST_F(SessionStateTest, TheSampleSavesLoadsAndComparesByXp) {
  engine::LogCapture capture;
  Sample::SessionStateSample sample;
  sample.data = {"ann", 3, 10};
  sample.Initialize(reporter);
  sample.Save();  // "OnPlayerLevelUp" is enabled in the production profile
  EXPECT_TRUE(capture.contains("save : succeed"));
  EXPECT_EQ(sample.data.ToString(), "ann - level: 3, xp: (10");

  sample.smartMode = true;
  sample.Load();  // equal xp: refused, the current record is kept, and the load still succeeds
  EXPECT_TRUE(capture.contains("load [smart mode] : succeed"));
  EXPECT_EQ(reporter->names().back(), "session_state_restore_from_main");
  // The stored record has xp 10. Lowering the current one to 5 makes the stored one better, so
  // this load replaces it and xp is 10 again.
  sample.data.xp = 5;
  sample.Load();
  EXPECT_EQ(sample.data.xp, 10);
  sample.Clear();
  EXPECT_FALSE(fs::exists(SlotPath(0)));
}

}  // namespace
}  // namespace session_state_test
