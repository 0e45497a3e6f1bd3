#pragma once
// The one path to the game server: runs an HttpRequest as an engine web request and answers
// with a Response value, never an exception for a network or server failure.
//
// A request that needs authorization signs in first when no token is held (nothing is sent
// when that gives no token), and after an HTTP 401 signs in once more and is sent again.
// Nothing here writes to the log, so neither the bearer token nor a reply body reaches it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/task.h"
#include "engine/net/web_request.h"
#include "game_services/core/Response.h"
#include "game_services/core/Unit.h"
#include "game_services/net/HttpRequest.h"
#include "game_services/net/IAuthenticator.h"
#include "game_services/net/NetworkExtensions.h"

namespace Quillfen::GameServices::Core::Support {

class Network {
 public:
  static constexpr int TIMEOUT_RETRY_COUNT = 0;         // resends after a connection error or time-out
  static constexpr int AUTHENTICATION_RETRY_COUNT = 1;  // new sign-ins after an HTTP 401

  template <class T>
  using Result = engine::Task<Response::ResponsePtr<T>>;
  using Bytes = std::vector<std::uint8_t>;
  template <class T>
  using Retriever = std::function<T(const engine::net::WebRequest&)>;

  static Result<std::string> RequestString(HttpRequest httpRequest);
  static Result<Bytes> RequestBinary(HttpRequest httpRequest);
  static Result<Unit> Request(HttpRequest httpRequest);
  template <class T>
  static Result<T> Request(HttpRequest httpRequest, Retriever<T> responseRetriever);

  // A new engine request for one attempt.
  static std::unique_ptr<engine::net::WebRequest> MakeWebRequest(const HttpRequest& httpRequest);

  // The sign-in the layer uses; none given (or null): one that holds no token and never signs in.
  static void SetAuthenticator(std::shared_ptr<IAuthenticator> authenticator);
  static IAuthenticator& Authenticator();

 private:
  static bool NoToken() { return Authenticator().IdToken().empty(); }
};

template <class T>
Network::Result<T> Network::Request(HttpRequest httpRequest, Retriever<T> responseRetriever) {
  using namespace Quillfen::GameServices::Core::Response;
  int timeoutRetries = TIMEOUT_RETRY_COUNT;
  int authenticationRetries = AUTHENTICATION_RETRY_COUNT;
  if (httpRequest.RequiresAuthentication() && NoToken()) {
    co_await Authenticator().Authenticate();
    if (NoToken()) co_return std::make_shared<Failure<T, std::string>>("unauthenticated", 0);
  }
  for (;;) {
    std::unique_ptr<engine::net::WebRequest> web = MakeWebRequest(httpRequest);
    co_await NetworkExtensions::ToTask(*web);
    if (web->result() != engine::net::WebResult::Success) {
      if (timeoutRetries > 0) {
        --timeoutRetries;
        continue;
      }
      co_return std::make_shared<Unreachable<T, std::string>>();
    }
    const std::int64_t status = web->response_code();
    if (status == 401) {
      if (httpRequest.RequiresAuthentication() && authenticationRetries > 0) {
        --authenticationRetries;
        web.reset();
        co_await Authenticator().Authenticate();
        continue;
      }
      co_return std::make_shared<Failure<T, std::string>>("unauthenticated", 401);
    }
    if (status >= 200 && status <= 299) co_return std::make_shared<Success<T, std::string>>(responseRetriever(*web), status);
    co_return std::make_shared<Failure<T, std::string>>(web->downloaded_text(), status);
  }
}

}  // namespace Quillfen::GameServices::Core::Support
