// A growable array for the compiler's working data. It allocates through the
// caller's memory functions (the general context's), never throws, and
// reports failure through its return values so that every stage can turn an
// exhausted heap into a clean error. Elements must be trivially copyable.
#ifndef VORLO_COMPILE_BUFFER_H
#define VORLO_COMPILE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vorlo::compile {

struct memory {
  void* (*alloc)(size_t, void*);
  void (*release)(void*, void*);
  void* data;
};

template <class T>
class buffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit buffer(const memory* m = nullptr) : mem_(m) {}
  buffer(const buffer&) = delete;
  buffer& operator=(const buffer&) = delete;
  ~buffer() { reset(); }

  void set_memory(const memory* m) { mem_ = m; }

  bool push(const T& v) {
    if (size_ == cap_ && !grow(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  bool append(const T* v, size_t n) {
    if (size_ + n > cap_ && !grow(size_ + n)) return false;
    if (n) std::memcpy(data_ + size_, v, n * sizeof(T));
    size_ += n;
    return true;
  }
  bool resize(size_t n) {
    if (n > cap_ && !grow(n)) return false;
    if (n > size_) std::memset(static_cast<void*>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  void truncate(size_t n) {
    if (n < size_) size_ = n;
  }
  void reset() {
    if (data_) mem_->release(data_, mem_->data);
    data_ = nullptr;
    size_ = cap_ = 0;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

 private:
  bool grow(size_t need) {
    size_t n = cap_ ? cap_ * 2 : 16;
    while (n < need) n *= 2;
    if (n > SIZE_MAX / sizeof(T)) return false;
    T* p = static_cast<T*>(mem_->alloc(n * sizeof(T), mem_->data));
    if (!p) return false;
    if (size_) std::memcpy(static_cast<void*>(p), data_, size_ * sizeof(T));
    if (data_) mem_->release(data_, mem_->data);
    data_ = p;
    cap_ = n;
    return true;
  }

  const memory* mem_;
  T* data_ = nullptr;
  size_t size_ = 0, cap_ = 0;
};

}  // namespace vorlo::compile

#endif
