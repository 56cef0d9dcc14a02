// Records keyed by one of their text members, read in byte order of the keys
// (bytes compared as unsigned values, a key that is a prefix of another
// first, as in SortedMap); of records with equal keys the one added last is kept.
//
// Records lie in slots of chunks that never move, and small entries stand for
// them in key order: no node per record, no second copy of each key, no tree
// walk over scattered nodes. The entries of the records added since the last
// clean-up follow the kept ones as a batch; when the batch is as large as the
// records kept (at least kMinBatch), it is sorted and merged with the kept
// entries, and each record that a later one with an equal key replaces is
// released and its slot reused. So the records held are at most the kept ones
// plus one batch: twice the distinct keys, plus kMinBatch, however often a key
// arrives. A stream without repeated keys costs about one sort of all entries,
// most of it while the stream still arrives, and merges that together write
// each entry about twice; after the last record only the last batch is sorted
// and merged.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zud::client {

class KeyedRecordsTestPeer;

template <class Item, std::string Item::*Key>
class KeyedRecords {
  // Records per chunk: a power of two, up to 64 KiB of them, at least 16.
  static constexpr std::size_t kChunk = std::bit_floor(std::max<std::size_t>(16, 64 * 1024 / sizeof(Item)));
  // The smallest batch: with few distinct keys a clean-up sorts this many.
  static constexpr std::size_t kMinBatch = 256;

 public:
  // Adds a record; call sort() after the last one.
  void add(Item&& item) {
    const auto [slot, stored] = store(std::move(item));
    const std::string& key = stored.*Key;
    // The prefix every key shares, kept up as records arrive (while their
    // keys are still in the cache).
    if (entries_.empty()) {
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
    entries_.push_back({window(key), slot, static_cast<std::uint32_t>(entries_.size() - kept_)});
    if (entries_.size() - kept_ >= std::max(kept_, kMinBatch)) clean_up();
  }

  // Orders the records by key and drops each one that a later record with
  // an equal key replaces.
  void sort() {
    // The last merge writes the slots alone: the windows are not read again.
    order_.reserve(entries_.size());
    merge_batch(order_);
    std::vector<Entry>().swap(entries_);
    std::vector<std::uint32_t>().swap(free_);
    kept_ = 0;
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
  friend class KeyedRecordsTestPeer;

  struct Entry {
    std::uint64_t window;  // 8 key bytes after the prefix every key shares, big-endian
    std::uint32_t slot;
    std::uint32_t arrival;  // place in the batch
  };

  const Item& record(std::size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  Item& record(std::size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
  const std::string& key_of(const Entry& e) const { return record(e.slot).*Key; }

  // Stores a record in a released slot if there is one, else in a new one.
  struct Stored {
    std::uint32_t slot;
    const Item& item;
  };
  Stored store(Item&& item) {
    if (!free_.empty()) {
      const std::uint32_t slot = free_.back();
      free_.pop_back();
      Item& at = record(slot);
      at = std::move(item);
      return {slot, at};
    }
    if (slots_ == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many keyed records");
    if (slots_ % kChunk == 0) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(std::move(item));
    return {static_cast<std::uint32_t>(slots_++), chunks_.back().back()};
  }

  // Releases what a replaced record holds; its slot is taken again later.
  void release(std::uint32_t slot) {
    { Item released(std::move(record(slot))); }
    free_.push_back(slot);
  }

  // The eight key bytes after the shared prefix as one big-endian number,
  // zeros past the key's end.
  std::uint64_t window(const std::string& key) const {
    if constexpr (std::endian::native == std::endian::little) {
      if (key.size() >= shared_ + 8) {
        std::uint64_t w;
        std::memcpy(&w, key.data() + shared_, 8);
        return __builtin_bswap64(w);
      }
    }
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

  // Merges the batch into the kept entries.
  void clean_up() {
    // Room for the next batch too, which is at most as large.
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + std::max(entries_.size(), kMinBatch));
    merge_batch(merged);
    entries_.swap(merged);
    kept_ = entries_.size();
  }

  // Sorts the batch and merges it with the kept entries into `out`, entries
  // or their slots, keeping the last of each run of equal keys: each is
  // written once (no zero fill, no copy of the old ones first). On equal keys
  // the kept entry, the older one, goes first, and an entry replaces the one
  // before it if their keys are equal. Only keys with equal windows can be:
  // the keys themselves, scattered over the records, are read only then.
  template <class Out>
  void merge_batch(std::vector<Out>& out) {
    if (windows_stale_) {
      // The shared prefix shrank: the windows start earlier now. Their order stays.
      for (auto& e : entries_) e.window = window(key_of(e));
      windows_stale_ = false;
    }
    const auto batch = entries_.begin() + static_cast<std::ptrdiff_t>(kept_);
    // Of equal keys in the batch the later arrival sorts last.
    std::sort(batch, entries_.end(), [this](const Entry& a, const Entry& b) {
      const int c = compare(a, b);
      return c != 0 ? c < 0 : a.arrival < b.arrival;
    });
    auto as_out = [](const Entry& e) -> Out {
      if constexpr (std::is_same_v<Out, Entry>) {
        return e;
      } else {
        return e.slot;
      }
    };
    const Entry* last = nullptr;
    auto keep = [&](const Entry& e) {
      if (last != nullptr && last->window == e.window && key_of(*last) == key_of(e)) {
        release(last->slot);
        out.back() = as_out(e);
      } else {
        out.push_back(as_out(e));
      }
      last = &e;
    };
    auto old = entries_.cbegin();
    const auto old_end = entries_.cbegin() + static_cast<std::ptrdiff_t>(kept_);
    for (auto e = old_end; e != entries_.cend(); ++e) {
      while (old != old_end && compare(*old, *e) <= 0) keep(*old++);
      keep(*e);
    }
    for (; old != old_end; ++old) out.push_back(as_out(*old));  // keys after the batch's last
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
    if (at + kRecordAhead < order_.size()) {
      const auto* p = reinterpret_cast<const char*>(&record(order_[at + kRecordAhead]));
      touch(p);
      touch(p + sizeof(Item) - 1);
    }
    if (at + kKeyAhead < order_.size()) touch((record(order_[at + kKeyAhead]).*Key).data());
  }
  static void touch(const char* p) { static_cast<void>(*static_cast<const volatile char*>(p)); }

  std::vector<std::vector<Item>> chunks_;
  std::size_t slots_ = 0;            // slots handed out so far
  std::vector<std::uint32_t> free_;  // slots of released records
  // The kept records in key order, keys distinct; after them the batch, the
  // records added since, in arrival order.
  std::vector<Entry> entries_;
  std::size_t kept_ = 0;
  std::string first_key_;             // the first key added, against which the shared prefix is found
  std::size_t shared_ = 0;            // length of the prefix every key added so far shares
  bool windows_stale_ = false;        // shared_ shrank since the windows were computed
  std::vector<std::uint32_t> order_;  // slots of the kept records in key order, made by sort()
};

}  // namespace zud::client
