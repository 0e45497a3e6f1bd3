/*
 * Runs the service initializers of one start-up, with all state in statics. Init checks and orders
 * the services, then Run subscribes to the service layer's events and races PluginStart against a
 * timeout. Each new input, from an event, the cache or a finished initializer, leads to
 * ProcessPendingInitializers, which starts whatever has become ready. Init's task ends when every
 * initializer has been started and the asynchronous ones have finished, or with an error.
 */
#include "game_services/core/Main.h"

#include <map>
#include <utility>

#include "engine/storage/prefs.h"
#include "engine/support/log.h"
#include "game_services/core/InvalidOperationError.h"
#include "game_services/core/support/GameServiceEnumerator.h"
#include "publisher_bridge/QVPAnalytics.h"
#include "publisher_bridge/QVPCore.h"
#include "publisher_bridge/QVPJson.h"

namespace Quillfen::GameServices::Core {

using Support::ArgumentError;
using Support::Binding;
using Support::Mark;
using Support::ServiceClass;
using Wexmoor::QVPlugins::QVPAnalytics;

// Completed once every initializer has been started, or failed by the first error; once it is
// completed, no further initializer starts.
std::unique_ptr<engine::TaskCompletionSource<void>> Main::_allInitializersProcessedTcs;
// Both sets hold positions in _allInitializers, so that list must keep its order for the whole
// run. A position enters this set just before its initializer is invoked, which keeps it from
// being started twice.
std::set<std::size_t> Main::_kickedOffTasksIndices;
// Dependants wait for this set, not for the one above: an asynchronous initializer is entered only
// when its task has succeeded.
std::set<std::size_t> Main::_finishedTasksIndices;
std::vector<engine::Task<void>> Main::_tasksToAwait;
std::unique_ptr<Internal::ZarpFilesCache> Main::_zarpFilesCache;
std::vector<InitializerInfo> Main::_allInitializers;
// Empty means not known yet, which differs from an empty map: an empty map lets the waiting
// initializers run. The installation id below follows the same rule with empty text.
std::optional<engine::BoxedMap> Main::_remoteConfigToInject;
std::optional<std::string> Main::_installationIdToInject;
bool Main::_wasInitInvoked = false;

namespace {

// Holds plain pointers without owning them, so an object handed to Init must live at least until
// the initializer that takes it has run.
std::map<std::type_index, void*>& injection_map() {
  static std::map<std::type_index, void*> map;
  return map;
}

engine::Subscription& remote_config_subscription() {
  static engine::Subscription s;
  return s;
}

engine::Subscription& installation_id_subscription() {
  static engine::Subscription s;
  return s;
}

// Bumped by every reset, so that a continuation of an earlier run does nothing.
// The registry's own tasks belong to it, not to whichever component asked it to start: they
// outlive the start-up scene when the service layer is slow.
std::unique_ptr<engine::TaskScope>& registry_tasks() {
  static std::unique_ptr<engine::TaskScope> scope = std::make_unique<engine::TaskScope>();
  return scope;
}

unsigned& generation() {
  static unsigned g = 0;
  return g;
}

bool& processing() {
  static bool p = false;
  return p;
}

bool& process_again() {
  static bool p = false;
  return p;
}

std::optional<std::size_t> position_of(const std::vector<InitializerInfo>& list, const std::string& className) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].service->name == className) return i;
  return std::nullopt;
}

}  // namespace

engine::Task<void> Main::Init(std::vector<InjectionInstance> injectionInstances) {
  // The checks and the collection run at once; their errors fail the task before anything was
  // subscribed or started.
  try {
    Prepare(injectionInstances);
  } catch (...) {
    return engine::task_from_exception<void>(std::current_exception());
  }
  engine::OwnerScope own(registry_tasks().get());
  return Run();
}

void Main::Prepare(const std::vector<InjectionInstance>& injectionInstances) {
  if (_wasInitInvoked)
    throw InvalidOperationError("Core: Multiple initialization requests to Main are not allowed");
  // Set before the checks below, so an Init that fails in them also uses up the single allowed
  // request.
  _wasInitInvoked = true;

  auto& injections = injection_map();
  injections.clear();
  for (const InjectionInstance& instance : injectionInstances) {
    if (!instance.object) throw ArgumentError("injection instances must not be null");
    if (!injections.emplace(instance.type, instance.object).second)
      throw ArgumentError("multiple injection instances of the same type are not allowed");
  }

  // The injection map has to be filled by now, because CollectInitializers looks up each injected
  // parameter in it.
  _allInitializers = OrderByDependency(CollectInitializers());
  _allInitializersProcessedTcs = std::make_unique<engine::TaskCompletionSource<void>>();
}

engine::Task<void> Main::Run() {
  // Subscribed before Setup() so that an event raised during that call is not missed. Prepare has
  // already built the list and the completion source, so a handler may start initializers right
  // away.
  remote_config_subscription() = QVPAnalytics::OnRemoteConfigReadyEvent.subscribe(&Main::HandleRemoteConfigReady);
  installation_id_subscription() =
      QVPAnalytics::OnRecievedFirebaseInstallationIdEvent.subscribe(&Main::HandleInstallationIdReceived);

  Wexmoor::QVPlugins::QVPCore::Setup();

  engine::CancellationTokenSource timeoutCancel;
  engine::Task<void> timeout = engine::delay(GetTimeoutPeriod(), timeoutCancel.token());
  engine::Task<void> pluginStart = PluginStart();
  const unsigned run = generation();
  // (A named list: GCC 12 miscompiles an initializer list inside a co_await expression.)
  std::vector<engine::Task<void>> racers;
  racers.push_back(timeout);
  racers.push_back(pluginStart);
  engine::Task<void> first = co_await engine::when_any(std::move(racers));
  // A reset during the wait has cleared the registry's state, so an earlier run must not touch it.
  if (run != generation()) co_return;

  // Comparing the shared states tells which task won the race. The cache is used only if the
  // timeout came first and start-up is still waiting; otherwise the timer is no longer needed.
  if (first.state() == timeout.state() && !pluginStart.is_completed()) UseCachedValues();
  else timeoutCancel.cancel();
  // Waits for the rest of the start-up after either outcome, and passes its error on to the caller
  // of Init.
  co_await pluginStart;
}

// Fills only what is still missing: if the configuration arrived but the id did not, the fresh
// configuration stays and only the id comes from the cache. With nothing cached the defaults are
// {} and empty text, so from here on no initializer waits for an input, only for its dependencies.
void Main::UseCachedValues() {
  if (!_remoteConfigToInject) InjectRemoteConfig(engine::Prefs::get_string(REMOTE_CONFIG_KEY, "{}"));
  if (!_installationIdToInject) _installationIdToInject = engine::Prefs::get_string(INSTALLATION_ID_KEY, "");
  ProcessPendingInitializers();
}

engine::Task<void> Main::PluginStart() {
  std::string names = "Core: All Initializers:";
  for (const InitializerInfo& info : _allInitializers) names += "\n" + info.service->name;
  engine::log::info(names);
  // Starts the initializers that need no outside input. With an empty list this call also
  // completes the source, so Init does not hang.
  ProcessPendingInitializers();
  // This only says that everything was started; the tasks of asynchronous initializers may still
  // be running and are awaited next.
  co_await _allInitializersProcessedTcs->task();
  co_await engine::when_all(_tasksToAwait);
}

std::vector<InitializerInfo> Main::CollectInitializers() {
  std::vector<InitializerInfo> collected;
  for (const ServiceClass* service : Support::GameServiceEnumerator::GetAllServices()) {
    const Support::MemberInfo* init = nullptr;
    for (const Support::MemberInfo& member : service->members) {
      if (!member.Has(Mark::Init)) continue;
      if (init) throw ArgumentError("Core: " + service->name + " must have at most one initializer method");
      init = &member;
    }
    // A service without an initializer is left out, so another service that depends on it is
    // refused in OrderByDependency.
    if (!init) continue;
    if (!init->isMethod) throw ArgumentError("Core: " + service->name + "." + init->name + " must be a static method");
    if (!service->gameService || service->gameService->empty())
      throw ArgumentError("Core: " + service->name + " must have a GameService attribute with a module name");

    InitializerInfo info;
    info.service = service;
    info.method = init;
    info.isAsync = init->isAsync;
    const auto text = Support::TypeRef::Of<std::string>();
    const auto map = Support::TypeRef::Of<engine::BoxedMap>();
    for (const Support::ParameterInfo& p : init->parameters) {
      auto fail = [&](const std::string& reason) {
        return ArgumentError("Core: " + service->name + "." + init->name + "(" + p.name + ") -- " + reason);
      };
      ArgumentInfo argument;
      switch (p.binding) {
        case Binding::InstallationId:
          if (!(p.type == text)) throw fail("expected type " + text.name);
          // The factories run just before the initializer is invoked, not here, since the values
          // do not exist yet. The requires flags keep them from running too early.
          argument.factory = [] { return std::any(_installationIdToInject.value_or("")); };
          info.requiresInstallationId = true;
          break;
        case Binding::RemoteConfig:
          if (!(p.type == map)) throw fail("expected type " + map.name);
          argument.factory = [] {
            // The initializer gets a pointer to the registry's own map, not a copy. It stays valid
            // because the configuration is set only once per run.
            const engine::BoxedMap* config = _remoteConfigToInject ? &*_remoteConfigToInject : nullptr;
            return std::any(config);
          };
          info.requiresRemoteConfig = true;
          break;
        case Binding::ZarpFile:
          if (!(p.type == text)) throw fail("expected type " + text.name);
          argument.factory = [feature = p.feature, filename = p.filename] {
            return std::any(_zarpFilesCache ? _zarpFilesCache->GetOrLoadFile(feature, filename) : std::string());
          };
          // The file cache is built from the remote configuration, so a file parameter has to wait
          // for it as well.
          info.requiresRemoteConfig = true;
          break;
        case Binding::Inject:
          // Looked up now, so that a missing object fails Init before anything starts. The match
          // is on the exact type: an object registered under its derived type is not found for a
          // parameter of the base type.
          if (auto it = injection_map().find(p.type.id); it != injection_map().end()) {
            void* object = it->second;
            argument.factory = [object] { return std::any(object); };
            break;
          }
          throw fail("nothing to bind");
        case Binding::None: throw fail("nothing to bind");
      }
      info.arguments.push_back(std::move(argument));
    }
    collected.push_back(std::move(info));
  }
  return collected;
}

// Depth-first ordering: a service is appended only after everything it depends on. If A depends on
// B and B on C, visiting A yields C, B, A. Services that do not depend on each other keep the
// order they were collected in, unless a dependant visited earlier pulls one forward.
std::vector<InitializerInfo> Main::OrderByDependency(std::vector<InitializerInfo> initializers) {
  std::vector<InitializerInfo> ordered;
  std::vector<std::string> stack;
  std::set<std::string> done;
  std::function<void(std::size_t)> visit = [&](std::size_t index) {
    const ServiceClass& service = *initializers[index].service;
    if (done.count(service.name)) return;
    // Meeting a service that is still on the stack means it depends on itself, directly or through
    // others; without this check the recursion would not end.
    for (const std::string& name : stack)
      if (name == service.name) {
        std::string names;
        for (const std::string& n : stack) names += (names.empty() ? "" : ", ") + n;
        throw ArgumentError("Core: the following services form a dependency cycle: " + names);
      }
    stack.push_back(service.name);
    for (const std::string& dependency : service.dependsOn) {
      auto at = position_of(initializers, dependency);
      if (!at) throw ArgumentError("Core: " + service.name + " depends on " + dependency + ", which has no initializer");
      visit(*at);
    }
    stack.pop_back();
    done.insert(service.name);
    ordered.push_back(initializers[index]);
  };
  for (std::size_t i = 0; i < initializers.size(); ++i) visit(i);
  return ordered;
}

void Main::Fail(std::exception_ptr error) {
  if (_allInitializersProcessedTcs) _allInitializersProcessedTcs->try_set_exception(std::move(error));
}

// Starts every initializer whose inputs and dependencies are there, and can be called at any time.
// Say A is synchronous, B is asynchronous and needs A, and C needs B: the first pass runs A and
// starts B, and B's completion asks for another pass, which runs C and completes the source.
void Main::ProcessPendingInitializers() {
  if (!_allInitializersProcessedTcs || _allInitializersProcessedTcs->task().is_completed()) return;
  // An initializer can make the service layer raise its events at once; such a nested request
  // runs as one more pass after this one.
  if (processing()) {
    process_again() = true;
    return;
  }
  processing() = true;
  do {
    process_again() = false;
    for (std::size_t i = 0; i < _allInitializers.size(); ++i) {
      if (_kickedOffTasksIndices.count(i)) continue;
      const InitializerInfo& info = _allInitializers[i];
      if (info.requiresRemoteConfig && !_remoteConfigToInject) continue;
      if (info.requiresInstallationId && !_installationIdToInject) continue;
      bool ready = true;
      for (const std::string& dependency : info.service->dependsOn) {
        auto at = position_of(_allInitializers, dependency);
        // As the list is in dependency order, a synchronous dependency earlier in this pass
        // already counts as finished here.
        if (!at || !_finishedTasksIndices.count(*at)) ready = false;
      }
      if (!ready) continue;
      _kickedOffTasksIndices.insert(i);
      try {
        Support::Arguments arguments;
        for (const ArgumentInfo& a : info.arguments) arguments.push_back(a.factory());
        std::optional<engine::Task<void>> task = info.method->invoke(arguments);
        // An initializer declared asynchronous that returns no valid task counts as finished at
        // once, like a synchronous one.
        if (info.isAsync && task && task->valid()) {
          _tasksToAwait.push_back(*task);
          const unsigned run = generation();
          // The position is captured by value because the loop variable moves on, and the run
          // number because the indices mean nothing after a reset.
          task->continue_with([run, i](const engine::Task<void>& done) {
            if (run != generation()) return;
            if (!done.is_succeeded()) {
              // Its dependants never start; Init fails with the error.
              Fail(done.is_faulted() ? done.first_error() : std::make_exception_ptr(engine::TaskCanceledError()));
              return;
            }
            _finishedTasksIndices.insert(i);
            ProcessPendingInitializers();
          });
        } else {
          _finishedTasksIndices.insert(i);
        }
      } catch (...) {
        // Also when this pass runs from a service-layer event: the error fails Init's task
        // instead of reaching the code that raised the event.
        processing() = false;
        Fail(std::current_exception());
        return;
      }
    }
  } while (process_again());
  processing() = false;
  // Compares started, not finished, initializers. A dependant starts only after its dependencies
  // finish, so what may still be running at this point is in _tasksToAwait.
  if (_kickedOffTasksIndices.size() == _allInitializers.size()) _allInitializersProcessedTcs->try_set_result();
}

// Text that cannot be parsed, or whose top level is not an object, yields an empty map. It is
// still stored, so that initializers waiting for the configuration are not blocked by bad data.
void Main::InjectRemoteConfig(const std::string& text) {
  engine::BoxedMap map;
  try {
    engine::Boxed parsed = Wexmoor::QVPlugins::QVPJson::Deserialize(text);
    if (const engine::BoxedMap* object = parsed.as_map()) map = *object;
  } catch (...) {
    engine::log::error("Core: failed to parse remote config");
    map.clear();
  }
  // Copied here before the map is moved into the file cache below; the order of the two lines
  // matters.
  _remoteConfigToInject = map;
  _zarpFilesCache = std::make_unique<Internal::ZarpFilesCache>(std::move(map));
}

void Main::HandleRemoteConfigReady(const std::string& remoteConfig) {
  remote_config_subscription().reset();
  // Stored even when this run already went on with the cached copy: a configuration that arrives
  // after the timeout takes effect at the next start, so the values do not change under running
  // services.
  engine::Prefs::set_string(REMOTE_CONFIG_KEY, remoteConfig.empty() ? "{}" : remoteConfig);
  engine::Prefs::save();
  if (_remoteConfigToInject) return;
  InjectRemoteConfig(remoteConfig);
  ProcessPendingInitializers();
}

// Works like the handler above: only the first event counts, the id is saved for the next start,
// and an id already in use stays for this run.
void Main::HandleInstallationIdReceived(const std::string& installationId) {
  installation_id_subscription().reset();
  engine::Prefs::set_string(INSTALLATION_ID_KEY, installationId);
  engine::Prefs::save();
  if (_installationIdToInject) return;
  _installationIdToInject = installationId;
  ProcessPendingInitializers();
}

void Main::ResetForTests() {
  // Raised first, so that anything still resumed while the old scope and tasks are torn down sees
  // a newer run and stops.
  ++generation();
  registry_tasks() = std::make_unique<engine::TaskScope>();  // the old scope ends its frames
  remote_config_subscription().reset();
  installation_id_subscription().reset();
  injection_map().clear();
  processing() = false;
  process_again() = false;
  _allInitializersProcessedTcs.reset();
  _kickedOffTasksIndices.clear();
  _finishedTasksIndices.clear();
  _tasksToAwait.clear();
  _zarpFilesCache.reset();
  _allInitializers.clear();
  _remoteConfigToInject.reset();
  _installationIdToInject.reset();
  _wasInitInvoked = false;
}

}  // namespace Quillfen::GameServices::Core
