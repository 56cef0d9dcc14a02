// The boreholes the stream benchmark's server sends: N distinct, realistic
// records (about 130 bytes each on the wire) in an order unrelated to their
// identifiers, the same for every run with the same N; or the same records
// all under the first one's identifier, so that each replaces the one before.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "zud_adevoded.pb.h"

namespace zud::bench {

inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

inline zud_adevoded::Borehole make_borehole(std::uint64_t i) {
  const std::uint64_t a = mix(2 * i);
  const std::uint64_t b = mix(2 * i + 1);
  // A UUID-like identifier; the low bits carry the index so identifiers never repeat.
  char id[80];
  std::snprintf(id, sizeof id, "ch.geology.boreholes/%08x-%04x-4%03x-%04x-%012llx",
                static_cast<unsigned>(a >> 32), static_cast<unsigned>(a >> 16) & 0xffff,
                static_cast<unsigned>(a) & 0xfff, static_cast<unsigned>(b >> 48) & 0xffff,
                static_cast<unsigned long long>((b & 0xffff00000000ULL) | (i & 0xffffffffULL)));
  auto cents = [](std::uint64_t r, double lo, double span) {
    return lo + static_cast<double>(r % static_cast<std::uint64_t>(span * 100)) / 100.0;
  };
  zud_adevoded::Borehole m;
  m.set_id(id);
  m.set_northing(cents(a >> 7, 1'075'000.0, 225'000.0));
  m.set_easting(cents(b >> 5, 2'485'000.0, 350'000.0));
  m.set_elevation(cents(a >> 23, 193.0, 2'800.0));
  m.set_srs("urn:ogc:def:crs:EPSG::2056");
  m.set_total_length(cents(b >> 29, 3.0, 450.0));
  return m;
}

inline zud_adevoded::Borehole make_borehole(std::uint64_t i, bool one_key) {
  auto m = make_borehole(i);
  if (one_key) m.set_id(make_borehole(0).id());
  return m;
}

}  // namespace zud::bench
