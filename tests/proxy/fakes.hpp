// Test doubles for the system proxy sources.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "zar_ovadevi_zizezi/system_proxy.hpp"

namespace zar_ovadevi_zizezi::testing {

// Internet Settings with the given values; `openable` false means no key.
class FakeInternetSettings final : public InternetSettingsSource {
 public:
  // openable_ stays false here, so open() returns null, standing for a missing key.
  FakeInternetSettings() = default;
  // Passing values, even an empty map, makes the key openable.
  explicit FakeInternetSettings(std::map<std::string, RegistryValue> values) : openable_(true), values_(std::move(values)) {}

  std::unique_ptr<InternetSettingsKey> open() const override {
    if (!openable_) return nullptr;
    // Each open() returns a new Key holding its own copy of the values.
    return std::make_unique<Key>(values_);
  }

 private:
  class Key final : public InternetSettingsKey {
   public:
    explicit Key(std::map<std::string, RegistryValue> values) : values_(std::move(values)) {}
    std::optional<RegistryValue> value(std::string_view name) const override {
      // The lookup is an exact, case-sensitive match on the map's string keys; an unknown name
      // gives nullopt.
      auto it = values_.find(std::string(name));
      if (it == values_.end()) return std::nullopt;
      return it->second;
    }

   private:
    std::map<std::string, RegistryValue> values_;
  };

  bool openable_ = false;
  std::map<std::string, RegistryValue> values_;
};

}  // namespace zar_ovadevi_zizezi::testing
