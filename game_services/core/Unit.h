#pragma once
// The data of a success that carries nothing.

namespace Quillfen::GameServices::Core {

class Unit final {
 public:
  static const Unit& Singleton() {
    static const Unit instance;
    return instance;
  }
  friend bool operator==(const Unit&, const Unit&) { return true; }
};

}  // namespace Quillfen::GameServices::Core
