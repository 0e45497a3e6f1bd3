#pragma once
// Static multicast events. Handlers are called in the order they were added; raising with no
// handler does nothing; a handler removed while the event is being raised is not called
// afterwards, and one added meanwhile waits for the next raise.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class EventBase {
 public:
  virtual ~EventBase() = default;
  virtual void remove(std::uint64_t id) = 0;
};

// Removes its handler when it goes away: a component keeps one per event it listens to.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<EventBase*> event, std::uint64_t id) : event_(std::move(event)), id_(id) {}
  Subscription(Subscription&& o) noexcept : event_(std::move(o.event_)), id_(std::exchange(o.id_, 0)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      event_ = std::move(o.event_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void reset() {
    if (id_ != 0)
      if (auto e = event_.lock()) (*e)->remove(id_);
    id_ = 0;
  }
  bool active() const { return id_ != 0; }

 private:
  std::weak_ptr<EventBase*> event_;
  std::uint64_t id_ = 0;
};

template <class... Args>
class Event : public EventBase {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : self_(std::make_shared<EventBase*>(this)) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() override = default;

  // Adds a handler; the id removes it again.
  std::uint64_t add(Handler handler) {
    auto entry = std::make_shared<Entry>();
    entry->id = next_id_++;
    entry->handler = std::move(handler);
    entries_.push_back(entry);
    return entry->id;
  }
  // Adds a handler that stays until the subscription is reset or destroyed.
  [[nodiscard]] Subscription subscribe(Handler handler) { return Subscription(self_, add(std::move(handler))); }

  void remove(std::uint64_t id) override {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if ((*it)->id == id) {
        (*it)->removed = true;
        entries_.erase(it);
        return;
      }
  }
  void clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  void raise(Args... args) const {
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (auto& e : snapshot)
      if (!e->removed) e->handler(args...);
  }
  void operator()(Args... args) const { raise(std::forward<Args>(args)...); }

 private:
  struct Entry {
    std::uint64_t id = 0;
    Handler handler;
    bool removed = false;
  };
  std::shared_ptr<EventBase*> self_;
  std::vector<std::shared_ptr<Entry>> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace engine
