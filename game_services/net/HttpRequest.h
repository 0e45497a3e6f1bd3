#pragma once
// One game-server request as its caller describes it: verb, full address (sent as it is),
// extra headers, an optional body with its content type, whether the bearer token and the
// app-store headers go with it, and a time-out in whole seconds. The With operations change the
// request and return it, so calls chain.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "game_services/net/Method.h"

namespace Quillfen::GameServices::Core::Support {

// Header names to values, in the order first set; setting a name again replaces its value.
class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  void Set(std::string name, std::string value);
  const std::string* Find(const std::string& name) const;
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

class HttpRequest {
 public:
  static constexpr int DEFAULT_TIMEOUT = 5;
  using Bytes = std::vector<std::uint8_t>;
  using BodyValue = std::variant<std::monostate, Bytes, std::string>;

  HttpRequest(Support::Method method, std::string url, int timeout = 0);

  Support::Method Method() const { return method_; }
  const std::string& Url() const { return url_; }
  const std::optional<HeaderMap>& Headers() const { return headers_; }
  void SetHeaders(std::optional<HeaderMap> headers) { headers_ = std::move(headers); }
  const BodyValue& Body() const { return body_; }
  bool HasBody() const { return !std::holds_alternative<std::monostate>(body_); }
  const std::optional<std::string>& ContentType() const { return content_type_; }
  bool RequiresAuthentication() const { return requires_authentication_; }
  bool RequiresAppStoreHeaders() const { return requires_app_store_headers_; }
  // DEFAULT_TIMEOUT when the stored time-out is 0 or less.
  int Timeout() const { return _timeout <= 0 ? DEFAULT_TIMEOUT : _timeout; }

  HttpRequest& WithHeader(std::string header, std::string value);
  HttpRequest& WithHeader(const HeaderMap& headers);
  // Throws InvalidOperationError for a Get or Delete request and for a second body.
  HttpRequest& WithBody(Bytes body, std::string contentType);
  HttpRequest& WithBody(std::string body, std::string contentType);
  HttpRequest& WithAuthentication();
  HttpRequest& WithAppStoreHeaders();

 private:
  void CheckBodyAllowed() const;

  Support::Method method_;
  std::string url_;
  std::optional<HeaderMap> headers_ = HeaderMap{};
  BodyValue body_;
  std::optional<std::string> content_type_;
  bool requires_authentication_ = false;
  bool requires_app_store_headers_ = false;
  int _timeout;
};

}  // namespace Quillfen::GameServices::Core::Support
