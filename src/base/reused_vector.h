// A vector that one function keeps between its calls, so that its steady calls allocate nothing
// once the vector has grown to their need. A call made while an earlier one still uses it (a
// nested frame loop run from inside an event) gets a fresh vector of its own instead.
//
// Usage: static thread_local base::reused_vector_t<T> kept; then base::reused_use_t use(kept);
// and use.items, empty at the start of each use.
#pragma once

#include <vector>

namespace base {

template <typename T>
struct reused_vector_t {
    std::vector<T> items;
    bool busy = false;
};

template <typename T>
class reused_use_t {
  public:
    explicit reused_use_t(reused_vector_t<T>& kept)
        : owner_(kept.busy ? nullptr : &kept), items(owner_ ? kept.items : own_) {
        if (owner_ != nullptr) owner_->busy = true;
        items.clear();
    }
    ~reused_use_t() {
        if (owner_ != nullptr) owner_->busy = false;
    }
    reused_use_t(const reused_use_t&) = delete;
    reused_use_t& operator=(const reused_use_t&) = delete;

  private:
    std::vector<T> own_;
    reused_vector_t<T>* owner_;

  public:
    std::vector<T>& items;
};

}  // namespace base
