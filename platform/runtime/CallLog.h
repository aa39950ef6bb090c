// The record of calls that a stand-in keeps for its tests: appended from any thread, read as a copy, in the
// order of the calls.
#pragma once
#include <mutex>
#include <utility>
#include <vector>

template <class T>
class TCallLog {
 public:
  void Add(T record) {
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back(std::move(record));
  }
  std::vector<T> Records() const {
    std::lock_guard<std::mutex> guard(lock_);
    return records_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    records_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<T> records_;
};
