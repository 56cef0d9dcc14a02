// The map type of results keyed by text: keys in ascending order of their
// bytes compared as unsigned values, a key that is a prefix of another first
// (so "B" < "a" < "aa" < "b" and "z" < "é").
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zud::client {

struct ByteOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
  }
};

template <typename V>
using SortedMap = std::map<std::string, V, ByteOrder>;

// Moves the entries of a map with unique keys into a sorted map, node by
// node, without copying keys or values.
template <typename V, typename Compare>
SortedMap<V> sorted_map_from(std::map<std::string, V, Compare>&& source) {
  SortedMap<V> out;
  while (!source.empty()) out.insert(out.end(), source.extract(source.begin()));
  return out;
}

// Adds `value` under `key` (a text, moved when it is one; a view may point
// into `value`) when the map holds no such key; otherwise
// `fold(held, std::move(value))`. The entry keeps its place and its key.
template <typename V, typename Key, typename Fold>
void insert_or_fold(SortedMap<V>& map, Key&& key, V&& value, Fold&& fold) {
  auto it = map.lower_bound(key);
  if (it != map.end() && it->first == key) {
    fold(it->second, std::move(value));
    return;
  }
  map.emplace_hint(it, std::string(std::forward<Key>(key)), std::move(value));
}

// Inserts `value` under a copy of `key` (which may point into `value`); an
// equal key replaces the held value whole, the entry keeping its place and key.
template <typename V>
void insert_replacing(SortedMap<V>& map, std::string_view key, V&& value) {
  insert_or_fold(map, key, std::move(value), [](V& held, V&& later) { held = std::move(later); });
}

// Moves every entry of `from` into `into`; an equal key replaces the held value.
template <typename V>
void merge_replacing(SortedMap<V>& into, SortedMap<V>&& from) {
  while (!from.empty()) {
    auto result = into.insert(from.extract(from.begin()));
    if (!result.inserted) result.position->second = std::move(result.node.mapped());
  }
}

}  // namespace zud::client
