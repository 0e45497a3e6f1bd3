#pragma once
// Objects and classes of the stand-in native layer: tables of methods by name, each with the
// kinds of arguments it takes. Every call, found or not, goes to the layer's journal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/native_bridge.h"

namespace stand_ins {

class NativeServiceLayer;

// A method of a stand-in object or class. The signature has one letter per argument:
// 's' text (or null), 'z' boolean, 'i' 32-bit integer, 'j' 64-bit integer, 'o' object (or null).
struct StandInMethod {
  using Fn = std::function<engine::native::NativeValue(NativeServiceLayer&, const engine::native::NativeArgs&)>;
  std::string name;
  std::string signature;
  Fn fn;
};

// True when the arguments fit the signature.
bool matches_signature(std::string_view signature, const engine::native::NativeArgs& args);

class StandInObject : public engine::native::NativeObject {
 public:
  StandInObject(std::string class_name, std::uint64_t id, std::weak_ptr<NativeServiceLayer> layer);

  const std::string& class_name() const override { return class_name_; }
  std::optional<engine::native::NativeValue> invoke(std::string_view method,
                                                    const engine::native::NativeArgs& args) override;
  void add(std::string name, std::string signature, StandInMethod::Fn fn);
  // "<short class name>#<id>", as the journal names the object.
  std::string describe() const;

 private:
  std::string class_name_;
  std::uint64_t id_;
  std::weak_ptr<NativeServiceLayer> layer_;
  std::vector<StandInMethod> methods_;
};

class StandInClass : public engine::native::NativeClass {
 public:
  using Constructor = std::function<engine::native::NativeObjectRef(NativeServiceLayer&, const engine::native::NativeArgs&)>;
  StandInClass(std::string name, std::weak_ptr<NativeServiceLayer> layer);

  const std::string& name() const override { return name_; }
  std::optional<engine::native::NativeValue> invoke_static(std::string_view method,
                                                           const engine::native::NativeArgs& args) override;
  engine::native::NativeObjectRef construct(const engine::native::NativeArgs& args) override;
  void add_static(std::string name, std::string signature, StandInMethod::Fn fn);
  void set_constructor(std::string signature, Constructor fn);

 private:
  std::string name_;
  std::weak_ptr<NativeServiceLayer> layer_;
  std::vector<StandInMethod> statics_;
  std::string constructor_signature_;
  Constructor constructor_;
};

// The journal's name of a native object: "<short class name>#<id>" for stand-in objects.
std::string describe_native_object(const engine::native::NativeObjectRef& object);

}  // namespace stand_ins
