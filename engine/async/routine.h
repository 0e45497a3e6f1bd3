#pragma once
// Frame routines: coroutines that the engine resumes on later frames. A routine yields one wait
// instruction at a time, or another routine, which then runs nested to its end before the
// outer one resumes.
//
// GCC 12 has been seen to destroy a function-holding temporary twice when it is built inside
// the co_yield expression itself; build WaitWhile/WaitUntil in a named local and yield that.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace engine {

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {  // scaled game time
  float seconds = 0;
};
struct WaitRealSeconds {  // real (unscaled) time
  float seconds = 0;
};
struct WaitWhile {  // resumes once the predicate answers false
  std::function<bool()> predicate;
};
struct WaitUntil {  // resumes once the predicate answers true
  std::function<bool()> predicate;
};

using WaitInstruction = std::variant<NextFrame, EndOfFrame, WaitSeconds, WaitRealSeconds, WaitWhile, WaitUntil>;

class Routine {
 public:
  struct promise_type {
    enum class Yielded { Nothing, Wait, Nested };
    Yielded yielded = Yielded::Nothing;
    WaitInstruction wait;
    std::unique_ptr<Routine> nested;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(WaitInstruction instruction) {
      yielded = Yielded::Wait;
      wait = std::move(instruction);
      return {};
    }
    std::suspend_always yield_value(std::nullptr_t) { return yield_value(WaitInstruction{NextFrame{}}); }
    std::suspend_always yield_value(Routine routine) {
      yielded = Yielded::Nested;
      nested = std::make_unique<Routine>(std::move(routine));
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  std::coroutine_handle<promise_type> handle() const { return handle_; }
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

// An empty routine that ends at its first step.
Routine empty_routine();

// A routine that yields exactly one wait instruction.
Routine single_wait(WaitInstruction instruction);

}  // namespace engine
