#pragma once
// The verbs of game-server requests; on the wire each is its name in upper case.

namespace Quillfen::GameServices::Core::Support {

enum class Method { Get = 0, Post = 1, Put = 2, Delete = 3 };

inline const char* MethodVerb(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

}  // namespace Quillfen::GameServices::Core::Support
