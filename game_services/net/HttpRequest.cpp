/*
 * Builds up a game-server request: header calls add or replace entries in a small ordered list,
 * body calls store one body with its content type, and the flag calls only record what is to be
 * added when the request is sent. Both body forms pass the same check before anything is stored,
 * so a refused body leaves the request as it was.
 */
#include "game_services/net/HttpRequest.h"

#include "game_services/core/InvalidOperationError.h"

namespace Quillfen::GameServices::Core::Support {

// Names are compared exactly, so two names that differ only in case become two entries.
void HeaderMap::Set(std::string name, std::string value) {
  for (auto& e : entries_)
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(std::move(name), std::move(value));
}

// The pointer leads into the entry list and may dangle once a later Set adds an entry.
const std::string* HeaderMap::Find(const std::string& name) const {
  for (const auto& e : entries_)
    if (e.first == name) return &e.second;
  return nullptr;
}

HttpRequest::HttpRequest(Support::Method method, std::string url, int timeout)
    : method_(method), url_(std::move(url)), _timeout(timeout) {}

HttpRequest& HttpRequest::WithHeader(std::string header, std::string value) {
  // SetHeaders can have left no map at all, so one is made before adding.
  if (!headers_) headers_.emplace();
  headers_->Set(std::move(header), std::move(value));
  return *this;
}

HttpRequest& HttpRequest::WithHeader(const HeaderMap& headers) {
  if (!headers_) headers_.emplace();
  for (const auto& [name, value] : headers) headers_->Set(name, value);
  return *this;
}

void HttpRequest::CheckBodyAllowed() const {
  if (method_ == Support::Method::Get || method_ == Support::Method::Delete)
    throw InvalidOperationError("Cannot have a request body in Get or Delete requests.");
  // An empty text or byte body counts as set too, because HasBody looks at the kind held and not
  // at its size.
  if (HasBody()) throw InvalidOperationError("The request body has already been set.");
}

HttpRequest& HttpRequest::WithBody(Bytes body, std::string contentType) {
  CheckBodyAllowed();
  body_ = std::move(body);
  content_type_ = std::move(contentType);
  return *this;
}

HttpRequest& HttpRequest::WithBody(std::string body, std::string contentType) {
  CheckBodyAllowed();
  body_ = std::move(body);
  content_type_ = std::move(contentType);
  return *this;
}

HttpRequest& HttpRequest::WithAuthentication() {
  requires_authentication_ = true;
  return *this;
}

HttpRequest& HttpRequest::WithAppStoreHeaders() {
  requires_app_store_headers_ = true;
  return *this;
}

}  // namespace Quillfen::GameServices::Core::Support
