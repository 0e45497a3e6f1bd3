// The service registry: start order, inputs, the fallback to cached values, misdeclarations.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/game_services/game_services_fixture.h"

namespace game_services_test {
namespace {

using namespace Quillfen::GameServices::Core;
using namespace Quillfen::GameServices::Core::Support;
using Wexmoor::QVPlugins::QVPAnalytics;

// Handed to the registry by pointer through Main::Init; InitWithZarp prints its name, so "cfg" in
// an expected call proves that this very instance was bound.
struct Config {
  std::string name;
};
// No test passes an instance of this to Main::Init, so an Inject parameter of this type finds
// nothing to bind.
struct OtherConfig {};

// The initializers are free functions without access to the fixture, so they log into this
// function-local static. It outlives each test, which is why SetUp and the loops over cases clear
// it. The order of entries is the order in which services started.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

void InitById(std::string_view id) { calls().push_back("ById(" + std::string(id) + ")"); }
// Writes each entry as "key=value;" in the map's own iteration order: {"k":"v"} is logged as
// "ByConfig(k=v;)" and an empty map as "ByConfig()".
void InitByConfig(const engine::BoxedMap* config) {
  std::string keys;
  for (const auto& [k, v] : *config) keys += k + "=" + v.to_display_text() + ";";
  calls().push_back("ByConfig(" + keys + ")");
}
void InitWithZarp(const Config* config, std::string_view zarp) {
  calls().push_back("WithZarp(" + config->name + "," + std::string(zarp) + ")");
}
void InitThrows(std::string_view) { throw std::runtime_error("initializer broke"); }
// This one and the next two exist for their parameter types alone. They are declared with inputs
// that don't fit, and the registry must reject them before calling them.
void InitInt(int) {}
void InitMapAsText(std::string_view) {}
void InitOther(const OtherConfig*) {}

// Holds InitAsync at its co_await until a test calls set_result, so the test decides when the
// initializer finishes.
engine::TaskCompletionSource<void>& async_gate() {
  static engine::TaskCompletionSource<void> tcs;
  return tcs;
}
// Logs on both sides of the await, so a test can tell a started initializer from a finished one.
engine::Task<void> InitAsync() {
  calls().push_back("Async started");
  co_await async_gate().task();
  calls().push_back("Async finished");
}
void InitAfterAsync() { calls().push_back("AfterAsync"); }

void declare(ServiceClass c) { GameServiceEnumerator::DeclareClass(std::move(c)); }

ServiceClass by_id() {
  return std::move(ServiceClass("ById").GameService("ById").Init(Method("Init", &InitById, InstallationId("userId"))));
}
ServiceClass by_config() {
  return std::move(
      ServiceClass("ByConfig").GameService("ByConfig").Init(Method("Init", &InitByConfig, RemoteConfig("remoteConfig"))));
}
ServiceClass with_zarp() {
  // Waits for two things: the ById service, although no argument comes from it, and the remote
  // configuration, through which the ZARP file is looked up. The config argument is matched by
  // type from what Main::Init received.
  return std::move(ServiceClass("WithZarp")
                       .GameService("WithZarp")
                       .DependsOn({"ById"})
                       .Init(Method("Init", &InitWithZarp, Inject("config"), ZarpFile("zarp", "cloud", "sessionState.json"))));
}

class RegistryTest : public GameServicesScene {
 protected:
  void SetUp() override {
    GameServicesScene::SetUp();
    calls().clear();
    // A fresh source is needed for each test: a gate completed earlier would let InitAsync run
    // straight through without waiting.
    async_gate() = engine::TaskCompletionSource<void>();
  }
  // config_ is a fixture member, so the pointer stays valid for as long as the test body runs
  // frames.
  engine::Task<void> start() { return Main::Init(&config_); }
  // WithZarp is declared before ById, which it depends on, so the expected order ById, WithZarp,
  // ByConfig can't come from declaration order alone. Authentication has no initializer and
  // therefore never appears among the initializers or the calls.
  void declare_three() {
    declare(with_zarp());
    declare(by_id());
    declare(ServiceClass("Authentication").GameService("Authentication"));
    declare(by_config());
  }
  // Reading the result of a faulted task rethrows its exception, which becomes text here. A task
  // that succeeded gives "(no error)", so a missing failure shows up as a readable mismatch.
  std::string error_of(const engine::Task<void>& task) {
    try {
      task.result();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  Config config_{"cfg"};
};

TEST_F(RegistryTest, ServicesStartInDependencyOrderWhenTheirInputsArrive) {
  declare_three();
  const std::string zarp = data_file("session.json", "{\"enablePlayerData\":true}");
  engine::Task<void> init = start();
  // The order is settled and logged during Main::Init itself, before any input has arrived.
  EXPECT_EQ(count("Core: All Initializers:\nById\nWithZarp\nByConfig"), 1);
  run_seconds(1);
  // One second is well below the five-second fallback, so nothing may have run yet.
  EXPECT_TRUE(calls().empty());

  QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.raise("install-1");
  // No frame passes between the event and this check, so ById runs inside the event. WithZarp now
  // has its dependency but still lacks the remote configuration.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ById(install-1)"}));
  // The configuration maps the logical name sessionState.json to the path of the session.json
  // written above. WithZarp must receive the text of that file and not the path.
  QVPAnalytics::OnRemoteConfigReadyEvent.raise("{\"fileConfig_cloud\":{\"sessionState.json\":\"" + zarp + "\"},\"k\":\"v\"}");
  run_seconds(0.1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ById(install-1)", "WithZarp(cfg,{\"enablePlayerData\":true})",
                                               "ByConfig(fileConfig_cloud={sessionState.json: " + zarp + "};k=v;)"}));
  EXPECT_TRUE(init.is_succeeded());
  // Both reported values are stored, which is what a later start without reports falls back on.
  EXPECT_EQ(engine::Prefs::get_string(Main::INSTALLATION_ID_KEY), "install-1");
  EXPECT_NE(engine::Prefs::get_string(Main::REMOTE_CONFIG_KEY).find("fileConfig_cloud"), std::string::npos);
  // A later report only refreshes the stored copy (and nobody listens any more).
  EXPECT_TRUE(QVPAnalytics::OnRemoteConfigReadyEvent.empty());
}

TEST_F(RegistryTest, WithASilentServiceLayerTheCachedValuesAreUsedAfterFiveSeconds) {
  declare_three();
  engine::Prefs::set_string(Main::REMOTE_CONFIG_KEY, "{\"k\":\"cached\"}");
  engine::Prefs::set_string(Main::INSTALLATION_ID_KEY, "install-cached");
  engine::Task<void> init = start();
  // 4.5 seconds stays just under the limit; the further second brings the total to 5.5 and crosses
  // it.
  run_seconds(4.5);
  EXPECT_TRUE(calls().empty());
  run_seconds(1.0);
  // The cached map has only "k" and no fileConfig_cloud entry, so WithZarp still starts, with an
  // empty text.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ById(install-cached)", "WithZarp(cfg,)", "ByConfig(k=cached;)"}));
  EXPECT_TRUE(init.is_succeeded());
  // The ZARP cache exists on this path too: the missing feature is a warning, not a failure.
  EXPECT_EQ(count("Core: couldn't load zarp file; no feature named \"cloud\""), 1);
}

TEST_F(RegistryTest, AFirstRunWithNothingCachedStartsWithAnEmptyMapAndAnEmptyId) {
  declare_three();
  engine::Task<void> init = start();
  run_seconds(5.5);
  // Missing values must not block the start: every input has an empty form, and the dependency
  // order still holds.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ById()", "WithZarp(cfg,)", "ByConfig()"}));
  EXPECT_TRUE(init.is_succeeded());
}

TEST_F(RegistryTest, RemoteConfigurationAfterTheFallbackIsOnlyStored) {
  declare(by_config());
  engine::Prefs::set_string(Main::REMOTE_CONFIG_KEY, "{\"k\":\"old\"}");
  engine::Task<void> init = start();
  // Six seconds is past the fallback, so ByConfig has already run with the old value when the
  // report arrives.
  run_seconds(6);
  QVPAnalytics::OnRemoteConfigReadyEvent.raise("{\"k\":\"new\"}");
  run_seconds(0.1);
  // The late report doesn't run the initializer again; the new value reaches the stored copy only.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ByConfig(k=old;)"}));
  EXPECT_EQ(engine::Prefs::get_string(Main::REMOTE_CONFIG_KEY), "{\"k\":\"new\"}");
  EXPECT_TRUE(init.is_succeeded());
}

TEST_F(RegistryTest, RemoteConfigurationAtThreeSecondsReplacesTheCachedCopy) {
  declare(by_config());
  engine::Prefs::set_string(Main::REMOTE_CONFIG_KEY, "{\"k\":\"old\"}");
  engine::Task<void> init = start();
  run_seconds(3);
  QVPAnalytics::OnRemoteConfigReadyEvent.raise("{\"k\":\"fresh\"}");
  // The total is now six seconds, past the five-second limit, so a fallback that still fired after
  // the report would show up as a second ByConfig call.
  run_seconds(3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ByConfig(k=fresh;)"}));
  EXPECT_EQ(engine::Prefs::get_string(Main::REMOTE_CONFIG_KEY), "{\"k\":\"fresh\"}");
  EXPECT_TRUE(init.is_succeeded());
}

TEST_F(RegistryTest, MalformedRemoteConfigurationIsAnEmptyMap) {
  // Three kinds of bad input: valid JSON that is not an object, text that is not JSON, and no
  // text.
  for (const char* text : {"[1,2]", "not json", ""}) {
    // Main accepts one initialization, so each round needs a reset registry and must declare its
    // service again.
    reset_services();
    calls().clear();
    declare(by_config());
    engine::Task<void> init = start();
    QVPAnalytics::OnRemoteConfigReadyEvent.raise(text);
    run_seconds(0.1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ByConfig()"})) << text;
    EXPECT_TRUE(init.is_succeeded()) << text;
  }
  // What is stored is the empty map and not the malformed text, so the next start can read it.
  // This looks at the copy left by the last round.
  EXPECT_EQ(engine::Prefs::get_string(Main::REMOTE_CONFIG_KEY), "{}");
}

TEST_F(RegistryTest, AnAsynchronousInitializerIsAwaitedAndItsDependantsWait) {
  declare(std::move(ServiceClass("Async").GameService("Async").Init(Method("Init", &InitAsync))));
  declare(std::move(
      ServiceClass("AfterAsync").GameService("AfterAsync").DependsOn({"Async"}).Init(Method("Init", &InitAfterAsync))));
  engine::Task<void> init = start();
  run_seconds(0.5);
  EXPECT_EQ(calls(), (std::vector<std::string>{"Async started"}));
  // Init as a whole stays pending while one initializer is suspended, and AfterAsync has not been
  // called.
  EXPECT_FALSE(init.is_completed());
  async_gate().set_result();
  run_seconds(0.1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"Async started", "Async finished", "AfterAsync"}));
  EXPECT_TRUE(init.is_succeeded());
}

TEST_F(RegistryTest, AThrowingInitializerRunFromAnEventFailsInitNotTheEvent) {
  declare(std::move(ServiceClass("Throws").GameService("Throws").Init(Method("Init", &InitThrows, InstallationId("id")))));
  engine::Task<void> init = start();
  // The initializer runs inside this event. Its exception must end up in the Init task, or whoever
  // raised the event would receive it.
  EXPECT_NO_THROW(QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.raise("install-1"));
  run_seconds(0.1);
  ASSERT_TRUE(init.is_faulted());
  EXPECT_EQ(error_of(init), "initializer broke");
}

TEST_F(RegistryTest, SecondInitAndDuplicateInjectionsFail) {
  declare(by_id());
  Config a, b;
  // Injection goes by type, so two Config instances leave no way to choose between them.
  engine::Task<void> twice = Main::Init(&a, &b);
  EXPECT_EQ(error_of(twice), "multiple injection instances of the same type are not allowed");
  // The refusal comes before any subscription, so a failed Init leaves no listener on either
  // event.
  EXPECT_TRUE(QVPAnalytics::OnRemoteConfigReadyEvent.empty());
  EXPECT_TRUE(QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.empty());
  // The failed first attempt still counts as the one allowed initialization.
  EXPECT_EQ(error_of(start()), "Core: Multiple initialization requests to Main are not allowed");
}

TEST_F(RegistryTest, EveryMisdeclarationFailsInitBeforeAnyServiceStarts) {
  // The services of one table are declared together, since some errors, such as a duplicate name
  // or a cycle, only arise between several classes.
  struct Case {
    std::vector<ServiceClass> table;
    std::string error;
  };
  auto svc = [](const char* name) { return ServiceClass(name).GameService(name); };
  std::vector<Case> cases;
  cases.push_back({{std::move(svc("Two").Init(Method("Init", &InitById, InstallationId("id")))
                                  .Init(Method("Init2", &InitById, InstallationId("id"))))},
                   "Core: Two must have at most one initializer method"});
  cases.push_back({{std::move(svc("Fld").Init(Field("Ready")))}, "Core: Fld.Ready must be a static method"});
  cases.push_back({{std::move(ServiceClass("NoName").GameService("").Init(Method("Init", &InitById, InstallationId("id"))))},
                   "Core: NoName must have a GameService attribute with a module name"});
  // The class names differ; it is the shared module name that collides.
  cases.push_back({{svc("Dup"), std::move(ServiceClass("Dup2").GameService("Dup"))},
                   "Core: duplicate module name detected -- Dup"});
  cases.push_back({{std::move(svc("IdInt").Init(Method("Init", &InitInt, InstallationId("userId"))))},
                   "Core: IdInt.Init(userId) -- expected type String"});
  cases.push_back({{std::move(svc("MapText").Init(Method("Init", &InitMapAsText, RemoteConfig("remoteConfig"))))},
                   "Core: MapText.Init(remoteConfig) -- expected type BoxedMap"});
  cases.push_back({{std::move(svc("ZarpInt").Init(Method("Init", &InitInt, ZarpFile("zarp", "cloud", "a.json"))))},
                   "Core: ZarpInt.Init(zarp) -- expected type String"});
  cases.push_back({{std::move(svc("NoInject").Init(Method("Init", &InitOther, Inject("other"))))},
                   "Core: NoInject.Init(other) -- nothing to bind"});
  cases.push_back({{std::move(svc("Bare").Init(Method("Init", &InitById, Unmarked("id"))))},
                   "Core: Bare.Init(id) -- nothing to bind"});
  // A waits for B, B for C and C for A, so none of them can go first.
  cases.push_back({{std::move(svc("A").DependsOn({"B"}).Init(Method("Init", &InitAfterAsync))),
                    std::move(svc("B").DependsOn({"C"}).Init(Method("Init", &InitAfterAsync))),
                    std::move(svc("C").DependsOn({"A"}).Init(Method("Init", &InitAfterAsync)))},
                   "Core: the following services form a dependency cycle: A, B, C"});
  // A service without an initializer is fine by itself, as in declare_three; depending on one is
  // the error.
  cases.push_back({{std::move(svc("Needs").DependsOn({"Authentication"}).Init(Method("Init", &InitAfterAsync))),
                    svc("Authentication")},
                   "Core: Needs depends on Authentication, which has no initializer"});
  for (Case& c : cases) {
    reset_services();
    calls().clear();
    // This moves the services out of the table, so only c.error may be read afterwards.
    for (ServiceClass& s : c.table) declare(std::move(s));
    engine::Task<void> init = start();
    EXPECT_EQ(error_of(init), c.error);
    EXPECT_THROW(init.result(), ArgumentError) << c.error;
    EXPECT_TRUE(QVPAnalytics::OnRemoteConfigReadyEvent.empty()) << c.error;
    // Validation covers the whole table before the first start, so no initializer may have left an
    // entry.
    EXPECT_TRUE(calls().empty()) << c.error;
  }
}

}  // namespace
}  // namespace game_services_test
