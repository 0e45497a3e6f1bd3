#pragma once
// The result of a game-server request: Success (the reply data), Failure (an error, by default a
// text) or Unreachable (no usable reply, status 0). Callers tell the kinds apart by type:
// success first, then failure, then anything else.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "game_services/core/InvalidOperationError.h"

namespace Quillfen::GameServices::Core::Response {

template <class T, class E>
class Success;
template <class T, class E>
class Failure;
template <class T, class E>
class Unreachable;

template <class T, class E = std::string>
class Response {
 public:
  explicit Response(std::int64_t httpStatusCode) : HttpStatusCode(httpStatusCode) {}
  virtual ~Response() = default;

  std::int64_t HttpStatusCode;

  // The same outcome for a caller whose own data type is U. A success has no error to pass on.
  template <class U>
  std::shared_ptr<Response<U, E>> PropagateError() const {
    if (auto* f = dynamic_cast<const Failure<T, E>*>(this))
      return std::make_shared<Failure<U, E>>(f->Error, f->HttpStatusCode);
    if (dynamic_cast<const Unreachable<T, E>*>(this)) return std::make_shared<Unreachable<U, E>>();
    throw InvalidOperationError("A success has no error to propagate.");
  }

  // As PropagateError, with the error turned by `transform` (never called for Unreachable).
  template <class U, class F>
  std::shared_ptr<Response<U, F>> TransformError(const std::function<F(const E&)>& transform) const {
    if (auto* f = dynamic_cast<const Failure<T, E>*>(this))
      return std::make_shared<Failure<U, F>>(transform(f->Error), f->HttpStatusCode);
    if (dynamic_cast<const Unreachable<T, E>*>(this)) return std::make_shared<Unreachable<U, F>>();
    throw InvalidOperationError("A success has no error to transform.");
  }
};

template <class T, class E = std::string>
class Success : public Response<T, E> {
 public:
  Success(T data, std::int64_t httpStatusCode) : Response<T, E>(httpStatusCode), Data(std::move(data)) {}
  T Data;
};

template <class T, class E = std::string>
class Failure : public Response<T, E> {
 public:
  Failure(E error, std::int64_t httpStatusCode) : Response<T, E>(httpStatusCode), Error(std::move(error)) {}
  E Error;
};

template <class T, class E = std::string>
class Unreachable : public Response<T, E> {
 public:
  Unreachable() : Response<T, E>(0) {}
};

// A response held by its caller.
template <class T, class E = std::string>
using ResponsePtr = std::shared_ptr<Response<T, E>>;

template <class T, class E>
const Success<T, E>* AsSuccess(const ResponsePtr<T, E>& r) {
  return dynamic_cast<const Success<T, E>*>(r.get());
}
template <class T, class E>
const Failure<T, E>* AsFailure(const ResponsePtr<T, E>& r) {
  return dynamic_cast<const Failure<T, E>*>(r.get());
}
template <class T, class E>
const Unreachable<T, E>* AsUnreachable(const ResponsePtr<T, E>& r) {
  return dynamic_cast<const Unreachable<T, E>*>(r.get());
}

}  // namespace Quillfen::GameServices::Core::Response
