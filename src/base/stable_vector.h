// A vector whose elements never move: each one lives in its own allocation, and the vector holds
// their owners. Adding or removing elements leaves every other element where it was, so a
// pointer into one (a scroll area's state that the UI reads again in the next frame) stays valid
// for as long as that element is kept. The interface is the part of std::vector that its callers
// use; iterators give the elements themselves.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace base {

template <typename T>
class stable_vector_t {
    using slots_t = std::vector<std::unique_ptr<T>>;

    template <typename V, typename S>
    class iterator_base_t {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::remove_const_t<V>;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        iterator_base_t() = default;
        explicit iterator_base_t(S slot) : slot_(slot) {}
        // A mutable iterator converts to a const one.
        template <typename W, typename R>
        iterator_base_t(const iterator_base_t<W, R>& other) : slot_(other.slot()) {}

        V& operator*() const { return **slot_; }
        V* operator->() const { return slot_->get(); }
        V& operator[](difference_type n) const { return *slot_[n]; }
        iterator_base_t& operator++() {
            ++slot_;
            return *this;
        }
        iterator_base_t operator++(int) { return iterator_base_t(slot_++); }
        iterator_base_t& operator--() {
            --slot_;
            return *this;
        }
        iterator_base_t operator--(int) { return iterator_base_t(slot_--); }
        iterator_base_t& operator+=(difference_type n) {
            slot_ += n;
            return *this;
        }
        iterator_base_t& operator-=(difference_type n) {
            slot_ -= n;
            return *this;
        }
        friend iterator_base_t operator+(iterator_base_t it, difference_type n) { return it += n; }
        friend iterator_base_t operator+(difference_type n, iterator_base_t it) { return it += n; }
        friend iterator_base_t operator-(iterator_base_t it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator_base_t& a, const iterator_base_t& b) {
            return a.slot_ - b.slot_;
        }
        friend bool operator==(const iterator_base_t& a, const iterator_base_t& b) { return a.slot_ == b.slot_; }
        friend auto operator<=>(const iterator_base_t& a, const iterator_base_t& b) { return a.slot_ <=> b.slot_; }

        S slot() const { return slot_; }

      private:
        S slot_{};
    };

  public:
    using value_type = T;
    using size_type = size_t;
    using iterator = iterator_base_t<T, typename slots_t::iterator>;
    using const_iterator = iterator_base_t<const T, typename slots_t::const_iterator>;

    stable_vector_t() = default;
    stable_vector_t(stable_vector_t&&) noexcept = default;
    stable_vector_t& operator=(stable_vector_t&&) noexcept = default;
    stable_vector_t(const stable_vector_t& other) { *this = other; }
    stable_vector_t& operator=(const stable_vector_t& other) {
        if (this == &other) return *this;
        slots_.clear();
        slots_.reserve(other.size());
        for (const T& item : other) slots_.push_back(std::make_unique<T>(item));
        return *this;
    }

    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    void reserve(size_t n) { slots_.reserve(n); }
    void clear() { slots_.clear(); }

    T& operator[](size_t i) { return *slots_[i]; }
    const T& operator[](size_t i) const { return *slots_[i]; }
    T& at(size_t i) { return *slots_.at(i); }
    const T& at(size_t i) const { return *slots_.at(i); }
    T& front() { return *slots_.front(); }
    const T& front() const { return *slots_.front(); }
    T& back() { return *slots_.back(); }
    const T& back() const { return *slots_.back(); }

    iterator begin() { return iterator(slots_.begin()); }
    iterator end() { return iterator(slots_.end()); }
    const_iterator begin() const { return const_iterator(slots_.begin()); }
    const_iterator end() const { return const_iterator(slots_.end()); }

    void push_back(T&& item) { slots_.push_back(std::make_unique<T>(std::move(item))); }
    void push_back(const T& item) { slots_.push_back(std::make_unique<T>(item)); }
    template <typename... A>
    T& emplace_back(A&&... args) {
        slots_.push_back(std::make_unique<T>(std::forward<A>(args)...));
        return *slots_.back();
    }
    void pop_back() { slots_.pop_back(); }
    // New elements are value-initialised; the kept ones stay where they are.
    void resize(size_t n) {
        if (n < slots_.size()) {
            slots_.resize(n);
            return;
        }
        slots_.reserve(n);
        while (slots_.size() < n) slots_.push_back(std::make_unique<T>());
    }
    iterator insert(const_iterator at, T&& item) {
        return iterator(slots_.insert(at.slot(), std::make_unique<T>(std::move(item))));
    }
    iterator insert(const_iterator at, const T& item) {
        return iterator(slots_.insert(at.slot(), std::make_unique<T>(item)));
    }
    iterator erase(const_iterator at) { return iterator(slots_.erase(at.slot())); }
    iterator erase(const_iterator first, const_iterator last) {
        return iterator(slots_.erase(first.slot(), last.slot()));
    }

  private:
    slots_t slots_;
};

}  // namespace base
