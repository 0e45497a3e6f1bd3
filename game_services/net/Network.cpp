/*
 * Holds the sign-in in use and turns a request description into an engine web request. The three
 * plain request forms differ only in the reader they hand to the Request template, which runs that
 * reader on a 2xx reply. The template calls MakeWebRequest again for each attempt, so a resend
 * starts from a fresh engine request.
 */
#include "game_services/net/Network.h"

#include "game_services/core/ApplicationInfo.h"

namespace Quillfen::GameServices::Core::Support {

namespace {

// Made on first use, so code that runs during static initialisation also finds a sign-in here.
std::shared_ptr<IAuthenticator>& authenticator() {
  static std::shared_ptr<IAuthenticator> a = std::make_shared<NoAuthenticator>();
  return a;
}

// The three body readers, made once.
const Network::Retriever<std::string>& StringReader() {
  static const Network::Retriever<std::string> r = [](const engine::net::WebRequest& w) { return w.downloaded_text(); };
  return r;
}
const Network::Retriever<Network::Bytes>& BinaryReader() {
  static const Network::Retriever<Network::Bytes> r = [](const engine::net::WebRequest& w) { return w.downloaded(); };
  return r;
}
const Network::Retriever<Unit>& UnitReader() {
  static const Network::Retriever<Unit> r = [](const engine::net::WebRequest&) { return Unit::Singleton(); };
  return r;
}

}  // namespace

void Network::SetAuthenticator(std::shared_ptr<IAuthenticator> a) {
  // Null is replaced here because Authenticator() dereferences the pointer without a check.
  authenticator() = a ? std::move(a) : std::make_shared<NoAuthenticator>();
}

// The reference does not keep the object alive; a later SetAuthenticator can destroy it.
IAuthenticator& Network::Authenticator() { return *authenticator(); }

Network::Result<std::string> Network::RequestString(HttpRequest httpRequest) {
  co_return co_await Request<std::string>(std::move(httpRequest), StringReader());
}

Network::Result<Network::Bytes> Network::RequestBinary(HttpRequest httpRequest) {
  co_return co_await Request<Bytes>(std::move(httpRequest), BinaryReader());
}

Network::Result<Unit> Network::Request(HttpRequest httpRequest) {
  co_return co_await Request<Unit>(std::move(httpRequest), UnitReader());
}

std::unique_ptr<engine::net::WebRequest> Network::MakeWebRequest(const HttpRequest& r) {
  auto web = std::make_unique<engine::net::WebRequest>(MethodVerb(r.Method()), r.Url());
  web->set_timeout(r.Timeout());
  if (r.Headers())
    for (const auto& [name, value] : *r.Headers()) web->set_request_header(name, value);
  if (const auto* bytes = std::get_if<HttpRequest::Bytes>(&r.Body())) {
    web->set_upload(*bytes);
  } else if (const auto* text = std::get_if<std::string>(&r.Body())) {
    // The text's bytes go out unchanged, with no conversion of encoding.
    web->set_upload(HttpRequest::Bytes(text->begin(), text->end()));
  }
  if (r.ContentType()) web->set_request_header("Content-Type", *r.ContentType());
  // The token is read while the attempt is built, so the resend after a 401 carries the token
  // stored by the new sign-in.
  if (r.RequiresAuthentication()) web->set_request_header("Authorization", "Bearer " + Authenticator().IdToken());
  if (r.RequiresAppStoreHeaders()) {
    web->set_request_header("X-App-Store", "gp");
    web->set_request_header("X-App-Version", ApplicationInfo::Version());
  }
  return web;
}

}  // namespace Quillfen::GameServices::Core::Support
