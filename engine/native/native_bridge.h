#pragma once
// The bridge to the phone's native classes, by class and method name.
//
// A phone offers its games a way to reach native code: find a class by name, call its static
// methods, make new objects of it and call methods on the objects it hands back. Arguments and
// results are one of: null, a boolean, a 32-bit or 64-bit integer, text, or a native object.
// Whatever provides the native side installs a NativeLayer here; without one, nothing native
// exists (a desktop run) and every call answers null.
//
// Calls are synchronous and meant for the main thread. A call to a method the class does not
// have logs an error and answers null, as a failed native call would; nothing throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine::native {

class NativeObject;
using NativeObjectRef = std::shared_ptr<NativeObject>;

// One argument or result of a native call.
class NativeValue {
 public:
  enum class Kind { Null, Bool, Int, Long, Text, Object };

  NativeValue() = default;
  NativeValue(std::nullptr_t) {}
  template <class T>
    requires std::same_as<T, bool>
  NativeValue(T value) : value_(value) {}
  NativeValue(std::int32_t value) : value_(value) {}
  NativeValue(std::int64_t value) : value_(value) {}
  NativeValue(std::string text) : value_(std::move(text)) {}
  NativeValue(std::string_view text) : value_(std::string(text)) {}
  NativeValue(const char* text) {
    if (text) value_ = std::string(text);
  }
  NativeValue(NativeObjectRef object) {
    if (object) value_ = std::move(object);
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  std::optional<bool> as_bool() const;
  // An Int or a Long.
  std::optional<std::int64_t> as_integer() const;
  const std::string* as_text() const { return std::get_if<std::string>(&value_); }
  NativeObjectRef as_object() const;

  // The text, or empty text for anything else.
  std::string text_or_empty() const;

  friend bool operator==(const NativeValue& a, const NativeValue& b) { return a.value_ == b.value_; }

 private:
  std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::string, NativeObjectRef> value_;
};

using NativeArgs = std::vector<NativeValue>;

// An object living on the native side.
class NativeObject : public std::enable_shared_from_this<NativeObject> {
 public:
  virtual ~NativeObject() = default;
  virtual const std::string& class_name() const = 0;
  // Calls a method; nullopt when the object has no method of that name.
  virtual std::optional<NativeValue> invoke(std::string_view method, const NativeArgs& args) = 0;
};

// A native class: static methods and construction.
class NativeClass {
 public:
  virtual ~NativeClass() = default;
  virtual const std::string& name() const = 0;
  // nullopt when the class has no static method of that name.
  virtual std::optional<NativeValue> invoke_static(std::string_view method, const NativeArgs& args) = 0;
  // A new object; null when the class cannot be made with these arguments.
  virtual NativeObjectRef construct(const NativeArgs& args) = 0;
};

// What the phone provides: its classes by name.
class NativeLayer {
 public:
  virtual ~NativeLayer() = default;
  virtual std::shared_ptr<NativeClass> find_class(std::string_view name) = 0;
};

class NativeBridge {
 public:
  // Puts a native layer in place (null removes it).
  static void install(std::shared_ptr<NativeLayer> layer);
  static std::shared_ptr<NativeLayer> layer();
  // Whether a native layer is there (the program runs "on the phone").
  static bool available() { return layer() != nullptr; }

  // The class of that name, or null (without a log line) when there is none.
  static std::shared_ptr<NativeClass> find_class(std::string_view name);
  // A static method of a class by name. Null, with an error line, when the class or the method
  // is missing.
  static NativeValue call_static(std::string_view class_name, std::string_view method, const NativeArgs& args = {});
  // A method of a native object. Null, with an error line, when the object is null or has no
  // such method.
  static NativeValue call(const NativeObjectRef& target, std::string_view method, const NativeArgs& args = {});
  // A new object of the class; null, with an error line, when the class is missing or refuses.
  static NativeObjectRef new_object(std::string_view class_name, const NativeArgs& args = {});
};

}  // namespace engine::native
