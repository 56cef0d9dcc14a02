// Records keyed by one of their text members, read in byte order of the keys
// (bytes compared as unsigned values, a key that is a prefix of another
// first, as in SortedMap); of records with equal keys the one added last is kept.
//
// Records are stored in arrival order, in chunks that never move, and put in
// order once, when the last one has arrived: one sort of small entries
// instead of a tree insert per record. That keeps the per-record cost flat
// (no tree walk over scattered nodes, no copy of the key) and holds less
// memory than a map: no node per record, no second copy of each key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zud::client {

template <class Item, std::string Item::*Key>
class KeyedRecords {
  // Records per chunk: about 64 KiB of them, at least 16.
  static constexpr std::size_t kChunk = std::max<std::size_t>(16, 64 * 1024 / sizeof(Item));

 public:
  // Adds a record; call sort() after the last one.
  void add(Item&& item) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(std::move(item));
    // The prefix every key shares, kept up as records arrive (while their
    // keys are still in the cache).
    const std::string& key = chunks_.back().back().*Key;
    if (added_++ == 0) {
      shared_ = key.size();
    } else if (shared_ > 0) {
      const std::string& first = record(0).*Key;
      const char* end = first.data() + std::min(shared_, key.size());
      shared_ = static_cast<std::size_t>(std::mismatch(first.data(), end, key.data()).first - first.data());
    }
  }

  // Orders the records by key and drops each one that a later record with
  // an equal key replaces.
  void sort() {
    struct Entry {
      std::uint64_t window;  // 8 key bytes after the prefix every key shares, big-endian
      const std::string* key;
      std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(added_);
    for (std::size_t i = 0; i < added_; ++i) {
      const std::string& key = record(i).*Key;
      std::uint64_t window = 0;
      for (std::size_t b = 0; b < 8; ++b) {
        const std::size_t at = shared_ + b;
        window = window << 8 | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
      }
      entries.push_back({window, &key, i});
    }
    // Windows compare as the key bytes they hold; keys that shorter keys
    // zero-pad to equal windows are told apart by the whole key, then by
    // arrival so that the last of equal keys sorts last.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.window != b.window) return a.window < b.window;
      const int c = std::string_view(*a.key).compare(*b.key);
      return c != 0 ? c < 0 : a.index < b.index;
    });
    order_.clear();
    order_.reserve(entries.size());
    // Only keys with equal windows can be equal: the keys themselves, scattered
    // over the records, are read only then.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i].window == entries[i + 1].window &&
          *entries[i].key == *entries[i + 1].key) {
        continue;
      }
      order_.push_back(entries[i].index);
    }
  }

  // Records in key order, each as {key, record}.
  class const_iterator {
   public:
    using value_type = std::pair<std::string_view, const Item&>;
    const_iterator(const KeyedRecords* owner, std::size_t at) : owner_(owner), at_(at) {}
    value_type operator*() const {
      const Item& item = owner_->record(owner_->order_[at_]);
      return {item.*Key, item};
    }
    const_iterator& operator++() {
      ++at_;
      owner_->prefetch_ahead(at_);
      return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const KeyedRecords* owner_;
    std::size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, order_.size()}; }
  // Records kept by the last sort().
  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

 private:
  const Item& record(std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

  // Records in key order lie scattered over the chunks, their keys over the
  // heap. While one record is written, the record sixteen places on and the
  // key of the one eight places on are read, so that their cache misses
  // overlap with the work instead of stalling it one after the other. Plain
  // loads rather than prefetch hints: measured, the hints gained little, the
  // loads about a quarter of the writing time.
  void prefetch_ahead(std::size_t at) const {
    constexpr std::size_t kRecordAhead = 16;
    constexpr std::size_t kKeyAhead = 8;
    if (at + kRecordAhead < order_.size()) {
      const auto* p = reinterpret_cast<const char*>(&record(order_[at + kRecordAhead]));
      touch(p);
      touch(p + sizeof(Item) - 1);
    }
    if (at + kKeyAhead < order_.size()) touch((record(order_[at + kKeyAhead]).*Key).data());
  }
  static void touch(const char* p) { static_cast<void>(*static_cast<const volatile char*>(p)); }

  std::vector<std::vector<Item>> chunks_;
  std::size_t added_ = 0;
  std::size_t shared_ = 0;  // length of the prefix every key added so far shares
  std::vector<std::size_t> order_;  // indexes of the kept records, in key order
};

}  // namespace zud::client
