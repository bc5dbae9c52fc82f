#pragma once
// Typed managed state: at most one record per type for the life of the
// process.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace quorvane {

class StateRegistry {
 public:
  // Takes the record when none of its type is registered and answers true;
  // otherwise answers false and drops the record at once.
  template <class T>
  bool put(std::unique_ptr<T> record) {
    std::lock_guard guard(lock_);
    auto [where, inserted] = records_.try_emplace(typeid(T), nullptr);
    if (!inserted) return false;
    where->second = std::shared_ptr<void>(std::move(record));
    return true;
  }

  // The record of the type, or null when none is registered.
  template <class T>
  T* get() const {
    std::lock_guard guard(lock_);
    auto where = records_.find(typeid(T));
    return where == records_.end() ? nullptr : static_cast<T*>(where->second.get());
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace quorvane
