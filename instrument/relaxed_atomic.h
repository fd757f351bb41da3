// A value that one thread writes and others read without a lock: each load and store is one
// relaxed atomic access, so readers see either the old or the new value, never a torn one.
#pragma once

#include <atomic>

template <typename T>
class RelaxedAtomic {
 public:
  RelaxedAtomic() : value_(T()) {}
  RelaxedAtomic(T value) : value_(value) {}  // NOLINT: reads like the plain value it replaces
  RelaxedAtomic(const RelaxedAtomic& other) : value_(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }  // NOLINT
  T load() const { return value_.load(std::memory_order_relaxed); }
  void store(T value) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};
