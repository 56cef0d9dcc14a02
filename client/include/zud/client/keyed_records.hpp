// Records keyed by one of their text members, read in byte order of the keys
// (bytes compared as unsigned values, a key that is a prefix of another
// first, as in SortedMap); of records with equal keys the one added last is kept.
//
// Records lie in slots of chunks that never move, and small entries stand for
// them in key order: no node per record, no second copy of each key, no tree
// walk over scattered nodes. Entries of the records added since the last
// clean-up wait in a batch; when the batch is as large as the records kept
// (at least kMinBatch), it is sorted and merged with the kept entries, and each
// record that a later one with an equal key replaces is released and its slot
// reused. So the records held are at most the kept ones plus one batch: twice
// the distinct keys, plus kMinBatch, however often a key arrives. A stream
// without repeated keys costs about one sort of all entries, most of it while
// the stream still arrives, and the merges, which together move each entry
// about twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zud::client {

class KeyedRecordsTestPeer;

template <class Item, std::string Item::*Key>
class KeyedRecords {
  // Records per chunk: about 64 KiB of them, at least 16.
  static constexpr std::size_t kChunk = std::max<std::size_t>(16, 64 * 1024 / sizeof(Item));
  // The smallest batch: with few distinct keys a clean-up sorts this many.
  static constexpr std::size_t kMinBatch = 256;

 public:
  // Adds a record; call sort() after the last one.
  void add(Item&& item) {
    const std::uint32_t slot = take_slot(std::move(item));
    const std::string& key = record(slot).*Key;
    // The prefix every key shares, kept up as records arrive (while their
    // keys are still in the cache).
    if (kept_.empty() && batch_.empty()) {
      first_key_ = key;  // a copy: the first record may be replaced
      shared_ = key.size();
    } else if (shared_ > 0) {
      const char* first = first_key_.data();
      const char* end = first + std::min(shared_, key.size());
      const auto shared = static_cast<std::size_t>(std::mismatch(first, end, key.data()).first - first);
      if (shared != shared_) {
        shared_ = shared;
        windows_stale_ = true;
      }
    }
    batch_.push_back({window(key), slot, static_cast<std::uint32_t>(batch_.size())});
    if (batch_.size() >= std::max(kept_.size(), kMinBatch)) clean_up();
  }

  // Orders the records by key and drops each one that a later record with
  // an equal key replaces.
  void sort() {
    clean_up();
    std::vector<Entry>().swap(batch_);
    std::vector<std::uint32_t>().swap(free_);
  }

  // Records in key order, each as {key, record}.
  class const_iterator {
   public:
    using value_type = std::pair<std::string_view, const Item&>;
    const_iterator(const KeyedRecords* owner, std::size_t at) : owner_(owner), at_(at) {}
    value_type operator*() const {
      const Item& item = owner_->record(owner_->kept_[at_].slot);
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
  const_iterator end() const { return {this, kept_.size()}; }
  // Records kept by the last sort().
  std::size_t size() const { return kept_.size(); }
  bool empty() const { return kept_.empty(); }

 private:
  friend class KeyedRecordsTestPeer;

  struct Entry {
    std::uint64_t window;  // 8 key bytes after the prefix every key shares, big-endian
    std::uint32_t slot;
    std::uint32_t arrival;  // place in the batch
  };

  const Item& record(std::size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  Item& record(std::size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
  const std::string& key_of(const Entry& e) const { return record(e.slot).*Key; }

  // A released slot if there is one, else a new one.
  std::uint32_t take_slot(Item&& item) {
    if (!free_.empty()) {
      const std::uint32_t slot = free_.back();
      free_.pop_back();
      record(slot) = std::move(item);
      return slot;
    }
    if (slots_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many keyed records");
    if (slots_ % kChunk == 0) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(std::move(item));
    return static_cast<std::uint32_t>(slots_++);
  }

  // Releases what a replaced record holds; its slot is taken again later.
  void release(std::uint32_t slot) {
    { Item released(std::move(record(slot))); }
    free_.push_back(slot);
  }

  std::uint64_t window(const std::string& key) const {
    std::uint64_t w = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t at = shared_ + b;
      w = w << 8 | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
    }
    return w;
  }

  // Windows compare as the key bytes they hold; keys that shorter keys
  // zero-pad to equal windows are told apart by the whole key.
  int compare(const Entry& a, const Entry& b) const {
    if (a.window != b.window) return a.window < b.window ? -1 : 1;
    return std::string_view(key_of(a)).compare(key_of(b));
  }

  // Sorts the batch, merges it into the kept entries and keeps the last of
  // each run of equal keys.
  void clean_up() {
    if (windows_stale_) {
      // The shared prefix shrank: the windows start earlier now. Their order stays.
      for (auto& e : kept_) e.window = window(key_of(e));
      for (auto& e : batch_) e.window = window(key_of(e));
      windows_stale_ = false;
    }
    // Of equal keys in the batch the later arrival sorts last.
    std::sort(batch_.begin(), batch_.end(), [this](const Entry& a, const Entry& b) {
      const int c = compare(a, b);
      return c != 0 ? c < 0 : a.arrival < b.arrival;
    });
    // Merged from the back into the kept entries' own vector; on equal keys
    // the kept entry, the older one, goes first.
    const std::size_t kept = kept_.size();
    kept_.reserve(kept + batch_.size());  // no more: the kept entries double at most once per clean-up
    kept_.resize(kept + batch_.size());
    auto out = kept_.end();
    auto old = kept_.begin() + static_cast<std::ptrdiff_t>(kept);
    for (auto b = batch_.end(); b != batch_.begin();) {
      if (old != kept_.begin() && compare(*(b - 1), *(old - 1)) < 0) {
        *--out = *--old;
      } else {
        *--out = *--b;
      }
    }
    batch_.clear();
    // Only keys with equal windows can be equal: the keys themselves, scattered
    // over the records, are read only then.
    std::size_t to = 0;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (i + 1 < kept_.size() && kept_[i].window == kept_[i + 1].window &&
          key_of(kept_[i]) == key_of(kept_[i + 1])) {
        release(kept_[i].slot);
        continue;
      }
      kept_[to++] = kept_[i];
    }
    kept_.resize(to);
    batch_.reserve(std::max(kept_.size(), kMinBatch));
  }

  // Records in key order lie scattered over the chunks, their keys over the
  // heap. While one record is written, the record sixteen places on and the
  // key of the one eight places on are read, so that their cache misses
  // overlap with the work instead of stalling it one after the other. Plain
  // loads rather than prefetch hints: measured, the hints gained little, the
  // loads about a quarter of the writing time.
  void prefetch_ahead(std::size_t at) const {
    constexpr std::size_t kRecordAhead = 16;
    constexpr std::size_t kKeyAhead = 8;
    if (at + kRecordAhead < kept_.size()) {
      const auto* p = reinterpret_cast<const char*>(&record(kept_[at + kRecordAhead].slot));
      touch(p);
      touch(p + sizeof(Item) - 1);
    }
    if (at + kKeyAhead < kept_.size()) touch(key_of(kept_[at + kKeyAhead]).data());
  }
  static void touch(const char* p) { static_cast<void>(*static_cast<const volatile char*>(p)); }

  std::vector<std::vector<Item>> chunks_;
  std::size_t slots_ = 0;                // slots handed out so far
  std::vector<std::uint32_t> free_;      // slots of released records
  std::vector<Entry> kept_;              // the kept records, in key order, keys distinct
  std::vector<Entry> batch_;             // records added since the last clean-up, in arrival order
  std::string first_key_;                // the first key added, against which the shared prefix is found
  std::size_t shared_ = 0;               // length of the prefix every key added so far shares
  bool windows_stale_ = false;           // shared_ shrank since the windows were computed
};

}  // namespace zud::client
