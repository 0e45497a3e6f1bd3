#pragma once
// The game-services registry. Main::Init collects the declared services (GameServiceEnumerator),
// orders them by their dependencies and runs each one's initializer as soon as the inputs its
// parameters ask for exist: the remote configuration, the installation id (both from the
// service layer's events, or after GetTimeoutPeriod() the copies cached by the previous run),
// a ZARP file's text, or one of the objects handed to Init.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/async/task.h"
#include "engine/core/event.h"
#include "engine/support/boxed.h"
#include "game_services/core/internal/ZarpFilesCache.h"
#include "game_services/core/support/ServiceDeclaration.h"

namespace Quillfen::GameServices::Core {

// An object handed to Init, under its exact run-time type.
struct InjectionInstance {
  std::type_index type = typeid(void);
  void* object = nullptr;  // the full object's address

  template <class T>
  static InjectionInstance Of(T* object) {
    if (!object) return {};
    if constexpr (std::is_polymorphic_v<T>) {
      return {typeid(*object), dynamic_cast<void*>(const_cast<std::remove_cv_t<T>*>(object))};
    } else {
      return {typeid(std::remove_cv_t<T>), const_cast<std::remove_cv_t<T>*>(object)};
    }
  }
};

struct ArgumentInfo {
  std::function<std::any()> factory;
};

struct InitializerInfo {
  const Support::ServiceClass* service = nullptr;
  const Support::MemberInfo* method = nullptr;
  std::vector<ArgumentInfo> arguments;
  bool requiresRemoteConfig = false;
  bool requiresInstallationId = false;
  bool isAsync = false;
};

class Main {
 public:
  static constexpr const char* INSTALLATION_ID_KEY = "qf_core_installation_id";
  static constexpr const char* REMOTE_CONFIG_KEY = "qf_core_remote_config";

  // Starts the registry; completes when every initializer has run, fails with the first error.
  static engine::Task<void> Init(std::vector<InjectionInstance> injectionInstances = {});
  template <class... T>
  static engine::Task<void> Init(T*... objects) {
    return Init(std::vector<InjectionInstance>{InjectionInstance::Of(objects)...});
  }

  // Seconds of the engine's real clock before the cached values are used.
  static double GetTimeoutPeriod() { return 5.0; }

  // Forgets everything, as at process start (tests only).
  static void ResetForTests();

 private:
  static void Prepare(const std::vector<InjectionInstance>& injectionInstances);
  static engine::Task<void> Run();
  static void UseCachedValues();
  static engine::Task<void> PluginStart();
  static std::vector<InitializerInfo> CollectInitializers();
  static std::vector<InitializerInfo> OrderByDependency(std::vector<InitializerInfo> initializers);
  static void ProcessPendingInitializers();
  static void HandleRemoteConfigReady(const std::string& remoteConfig);
  static void HandleInstallationIdReceived(const std::string& installationId);
  static void InjectRemoteConfig(const std::string& text);
  static void Fail(std::exception_ptr error);

  static std::unique_ptr<engine::TaskCompletionSource<void>> _allInitializersProcessedTcs;
  static std::set<std::size_t> _kickedOffTasksIndices;
  static std::set<std::size_t> _finishedTasksIndices;
  static std::vector<engine::Task<void>> _tasksToAwait;
  static std::unique_ptr<Internal::ZarpFilesCache> _zarpFilesCache;
  static std::vector<InitializerInfo> _allInitializers;
  static std::optional<engine::BoxedMap> _remoteConfigToInject;
  static std::optional<std::string> _installationIdToInject;
  static bool _wasInitInvoked;
};

}  // namespace Quillfen::GameServices::Core
