// Growable byte buffer that every JSON text is written into. Its storage can
// be handed over as a NUL-terminated C text released with std::free, so a
// result is written once and returned without a copy.
#pragma once

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace zud::json {

class Buffer {
 public:
  explicit Buffer(std::size_t initial_capacity = 128) { grow_to(initial_capacity); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Buffer& operator=(Buffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }
  ~Buffer() { std::free(data_); }

  void append(const char* bytes, std::size_t n) {
    if (n == 0) return;
    reserve_extra(n);
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) {
    reserve_extra(1);
    data_[size_++] = c;
  }
  void reserve_extra(std::size_t n) {
    if (capacity_ - size_ < n) grow_to(size_ + n);
  }
  void clear() { size_ = 0; }

  // Room for `n` more bytes, written through the returned pointer and then
  // counted with commit(); nothing else may touch the buffer in between.
  char* prepare(std::size_t n) {
    reserve_extra(n);
    return data_ + size_;
  }
  void commit(std::size_t n) noexcept { size_ += n; }
  std::size_t spare() const noexcept { return capacity_ - size_; }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  // Appends the terminating NUL and hands the storage over; release it with
  // std::free. The buffer is left empty and without storage.
  char* release_c_string() {
    push_back('\0');
    char* out = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  [[gnu::noinline, gnu::cold]] void grow_to(std::size_t needed) {
    std::size_t cap = capacity_ == 0 ? 16 : capacity_;
    while (cap < needed) cap *= 2;
    if (cap == capacity_) return;
    if (cap >= kLarge && move_to_large(capacity_ < kLarge ? cap * kLargeReserve : cap)) return;
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = cap;
  }

  // A text that grows past kLarge moves into a block aligned for huge pages
  // and marked for them, with room reserved for kLargeReserve times that
  // size. Writing a large result then takes a page fault per 2 MiB instead of
  // per 4 KiB, and the reserve spares the copies of later growth; pages that
  // are never written take no memory. A text that outgrows the reserve moves
  // into such a block again, twice the size (realloc would give it 4 KiB
  // pages: the kernel cannot extend this block in place). Where that cannot
  // be done the text grows as any other.
  static constexpr std::size_t kLarge = std::size_t{8} << 20;
  static constexpr std::size_t kLargeReserve = 8;
  bool move_to_large([[maybe_unused]] std::size_t cap) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    void* p = std::aligned_alloc(kHugePage, cap);
    if (p == nullptr) return false;
    ::madvise(p, cap, MADV_HUGEPAGE);
    if (size_ > 0) std::memcpy(p, data_, size_);
    std::free(data_);
    data_ = static_cast<char*>(p);
    capacity_ = cap;
    return true;
#else
    return false;
#endif
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zud::json
