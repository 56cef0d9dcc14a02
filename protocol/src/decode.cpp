// Response decoders over the shared wire reader.
//
// Every reader returns true on success; on failure it fills the error and
// returns false, and each field on the way out appends its (message, field)
// pair. `budget` is the nesting budget with which the fields of the current
// message are read: a nested message needs budget > 0 and reads its own
// fields with budget - 1.
#include <charconv>
#include <utility>

#include "zud/text/utf8.hpp"
#include "zud/proto/decode.hpp"
#include "zud/proto/wire.hpp"

namespace zud::proto {
namespace {

using wire::Reader;
using wire::ReadError;
using wire::WireType;
using Err = MessageDecodeError;

// The budget the top-level fields are merged with. A message nested k levels deep reads its fields
// with 100 - k. Nesting to depth 100 still decodes, but a message at depth 101 fails with
// "recursion limit reached", and so does an unknown field inside a depth-100 message.
constexpr int kTopLevelBudget = 100;

// ---------------------------------------------------------------------------
// Failures.

[[gnu::noinline, gnu::cold]] bool fail(Err& e, std::string_view text) {
  // Only the text is set here; the path is filled afterwards by at(), once for each enclosing
  // field that returns false.
  e.text.assign(text);
  return false;
}

[[gnu::noinline, gnu::cold]] bool fail_read(Err& e, ReadError error) {
  // Any ReadError other than InvalidVarint is reported as "buffer underflow"; callers pass this
  // only real errors, never None.
  return fail(e, error == ReadError::InvalidVarint ? "invalid varint" : "buffer underflow");
}

[[gnu::noinline, gnu::cold]] bool fail_number(Err& e, std::string_view prefix, std::uint64_t value) {
  // The largest uint64 has 20 decimal digits, so 24 characters always suffice and to_chars cannot
  // run short, which is why its error code is dropped.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  // The text is the prefix followed by the number, e.g. "invalid wire type value: 6".
  e.text.assign(prefix);
  e.text.append(digits, end);
  return false;
}

[[gnu::noinline, gnu::cold]] bool fail_wire_type(Err& e, WireType actual, WireType expected) {
  // Reads e.g. "invalid wire type: Varint (expected LengthDelimited)" when a string field arrives
  // as a varint.
  e.text = "invalid wire type: ";
  e.text.append(wire::wire_type_name(actual));
  e.text.append(" (expected ");
  e.text.append(wire::wire_type_name(expected));
  e.text.append(")");
  return false;
}

// Appends the pair of the field a failure passes out of; always false, so a
// field read is written `read(...) || at(e, "Message", "field")`.
[[gnu::noinline, gnu::cold]] bool at(Err& e, std::string_view message, std::string_view field) {
  // Pairs are pushed innermost first. A bad Timestamp.seconds inside a BoreholeMetadata item
  // leaves the path (Timestamp, seconds), (MetadataValue, value), (Metadata, value),
  // (BoreholeMetadata, metadata).
  e.path.push_back({message, field});
  return false;
}

// ---------------------------------------------------------------------------
// Keys, skipping and nesting.

inline bool read_key(Reader& r, Err& e, std::uint32_t& field, WireType& type) {
  // A key is one varint holding the field number shifted left by three, with the wire type in the
  // low three bits.
  std::uint64_t key = 0;
  if (auto err = r.read_varint(key); err != ReadError::None) return fail_read(e, err);
  // Keys wider than 32 bits are rejected before the shift, so the field number always fits a
  // uint32.
  if (key > 0xFFFFFFFFULL) return fail_number(e, "invalid key value: ", key);
  const auto wt = static_cast<std::uint32_t>(key & 7);
  // The values 6 and 7 fit in three bits but name no wire type, so they are rejected before the
  // cast to WireType.
  if (wt > 5) return fail_number(e, "invalid wire type value: ", wt);
  // E.g. key 0x0A gives field 1 with wire type 2 (LengthDelimited), and key 0x08 gives field 1
  // with Varint.
  field = static_cast<std::uint32_t>(key >> 3);
  // Any key from 0 to 7 gives field 0, which is rejected.
  if (field == 0) return fail(e, "invalid tag value: 0");
  type = static_cast<WireType>(wt);
  return true;
}

// Consumes one field whose key has already been read. This lets each merge function pass every
// field number it does not know to this function.
bool skip_field(Reader& r, Err& e, WireType type, std::uint32_t field, int budget) {
  // Checked for every wire type, so even an unknown varint inside a message read with budget 0
  // fails.
  if (budget <= 0) return fail(e, "recursion limit reached");
  std::uint64_t n = 0;
  switch (type) {
    case WireType::Varint: {
      std::uint64_t ignored = 0;
      if (auto err = r.read_varint(ignored); err != ReadError::None) return fail_read(e, err);
      return true;
    }
    case WireType::SixtyFourBit:
      // Fixed-width values leave the switch and share the bounds check below.
      n = 8;
      break;
    case WireType::ThirtyTwoBit:
      n = 4;
      break;
    case WireType::LengthDelimited:
      // The length is read as a raw 64-bit varint and compared with the remaining input below,
      // before any cast to size_t.
      if (auto err = r.read_varint(n); err != ReadError::None) return fail_read(e, err);
      break;
    case WireType::StartGroup:
      // Fields are skipped up to the matching end-group key; the loop is left only by returning.
      for (;;) {
        std::uint32_t inner_field = 0;
        WireType inner_type = WireType::Varint;
        if (!read_key(r, e, inner_field, inner_type)) return false;
        if (inner_type == WireType::EndGroup) {
          // The end-group key must carry the same field number as the start-group key being
          // skipped.
          if (inner_field != field) return fail(e, "unexpected end group tag");
          return true;
        }
        // Each field inside a group is skipped with one less budget, so nested groups are bounded
        // the same way as nested messages.
        if (!skip_field(r, e, inner_type, inner_field, budget - 1)) return false;
      }
    case WireType::EndGroup:
      // An end-group key reached with no group open is rejected.
      return fail(e, "unexpected end group tag");
  }
  // Guards advance(), which does no check of its own. A huge declared length fails here instead of
  // moving the position past the end.
  if (n > r.remaining()) return fail(e, "buffer underflow");
  r.advance(static_cast<std::size_t>(n));
  return true;
}

// The content of a length-delimited message whose length varint is next:
// fields read with `budget - 1` until the end of the length.
template <class FieldFn>
inline bool read_delimited_fields(Reader& r, Err& e, int budget, FieldFn&& on_field) {
  // A nested message needs budget > 0, and this is checked before its length is read.
  if (budget <= 0) return fail(e, "recursion limit reached");
  std::size_t length = 0;
  // read_length already refuses a length greater than the remaining input, so limit below never
  // points past the end of the body.
  if (auto err = r.read_length(length); err != ReadError::None) return fail_read(e, err);
  const std::uint8_t* limit = r.position() + length;
  // The reader checks each read only against the end of the whole input, so the message's own
  // limit is tracked here.
  while (r.position() < limit) {
    std::uint32_t field = 0;
    WireType type = WireType::Varint;
    if (!read_key(r, e, field, type)) return false;
    // The callback gets one less budget, and it passes that budget on to any message nested
    // inside.
    if (!on_field(field, type, budget - 1)) return false;
  }
  // A field that starts before the limit but whose data runs past it leaves the position beyond
  // the limit. E.g. a length of 3 holding a string field that declares 5 bytes is caught here.
  if (r.position() != limit) return fail(e, "delimited length exceeded");
  return true;
}

// A nested message (wire type 2) merged into `m` by `merge_field`.
template <class M, class MergeField>
inline bool read_message(Reader& r, Err& e, WireType type, int budget, M& m, MergeField merge_field) {
  // Checked before the length varint is read, so a field with the wrong wire type consumes
  // nothing.
  if (type != WireType::LengthDelimited) return fail_wire_type(e, type, WireType::LengthDelimited);
  return read_delimited_fields(r, e, budget, [&](std::uint32_t field, WireType t, int b) {
    // Adapts the per-field callback to the merge_field signature used at every level, with m bound
    // as the target.
    return merge_field(m, field, t, r, e, b);
  });
}

// Any failure ends the decoding of the whole top-level message and the record
// is dropped, so a fresh item or oneof member is read in place: the list or
// slot it was put into is never seen half-read.

inline constexpr std::size_t kFirstCapacity = 4;

template <class T>
inline T& append_fresh(std::vector<T>& list) {
  // The first append reserves room for four elements, so short repeated fields do not grow one
  // element at a time.
  if (list.capacity() == 0) list.reserve(kFirstCapacity);
  // The caller uses the returned reference at once; a later append may move the elements and
  // invalidate it.
  return list.emplace_back();
}

// A fresh message appended to the list.
template <class M, class MergeField>
inline bool read_repeated_message(Reader& r, Err& e, WireType type, int budget, std::vector<M>& list,
                                  MergeField merge_field) {
  // Checked before appending so that a field with the wrong wire type adds no element;
  // read_message checks the type again.
  if (type != WireType::LengthDelimited) return fail_wire_type(e, type, WireType::LengthDelimited);
  return read_message(r, e, type, budget, append_fresh(list), merge_field);
}

// A singular message field: created when absent, then merged.
template <class M, class MergeField>
inline bool read_optional_message(Reader& r, Err& e, WireType type, int budget, std::optional<M>& slot,
                                  MergeField merge_field) {
  // A singular message seen twice is merged: the second occurrence adds its fields to the first
  // instead of replacing it.
  if (!slot) slot.emplace();
  return read_message(r, e, type, budget, *slot, merge_field);
}

// The top-level loop.
template <class M, class MergeField>
Decoded<M> decode_top_level(Bytes body, MergeField merge_field) {
  // An empty body never enters the loop below and yields a default M.
  Reader r(body.data(), body.data() + body.size());
  Err e;
  // Value-initialized so that fields never sent read as zero, empty or nullopt.
  M m{};
  while (!r.at_end()) {
    std::uint32_t field = 0;
    WireType type = WireType::Varint;
    // Top-level fields are merged with kTopLevelBudget, and the merge is tried only after the key
    // has been read.
    if (!read_key(r, e, field, type) || !merge_field(m, field, type, r, e, kTopLevelBudget)) {
      // The error alternative carries the failure text and the path pushed by at(); the partly
      // filled m is discarded.
      return Decoded<M>(std::in_place_index<1>, std::move(e));
    }
  }
  // Reached only when the last field ended exactly at the end of the body.
  return Decoded<M>(std::in_place_index<0>, std::move(m));
}

// ---------------------------------------------------------------------------
// Scalars and strings.

inline bool read_string(Reader& r, Err& e, WireType type, std::string& out) {
  // The wire type is checked first, so nothing is consumed on a mismatch.
  if (type != WireType::LengthDelimited) return fail_wire_type(e, type, WireType::LengthDelimited);
  std::size_t length = 0;
  if (auto err = r.read_length(length); err != ReadError::None) return fail_read(e, err);
  const std::uint8_t* p = r.position();
  // The bytes are checked with text::valid_utf8 before any assignment, so out keeps its earlier
  // value when the text is rejected.
  if (!text::valid_utf8(p, length)) return fail(e, "invalid string value: data is not UTF-8 encoded");
  // Assigns rather than appends: a string field that occurs twice keeps its last value.
  out.assign(reinterpret_cast<const char*>(p), length);
  r.advance(length);
  return true;
}

inline bool read_optional_string(Reader& r, Err& e, WireType type, std::optional<std::string>& out) {
  // The optional is given an empty string before the read, so the field counts as present even
  // when its string has zero length.
  if (!out) out.emplace();
  return read_string(r, e, type, *out);
}

inline bool read_repeated_string(Reader& r, Err& e, WireType type, std::vector<std::string>& list) {
  if (type != WireType::LengthDelimited) return fail_wire_type(e, type, WireType::LengthDelimited);
  // Each occurrence adds a new element, and the wire type is checked before the append so that a
  // mismatch adds none.
  return read_string(r, e, type, append_fresh(list));
}

// Works like read_string but without the UTF-8 check, so any byte sequence is accepted.
inline bool read_bytes(Reader& r, Err& e, WireType type, std::string& out) {
  if (type != WireType::LengthDelimited) return fail_wire_type(e, type, WireType::LengthDelimited);
  std::size_t length = 0;
  if (auto err = r.read_length(length); err != ReadError::None) return fail_read(e, err);
  // Replaces the previous content, so of two occurrences only the second is kept.
  out.assign(reinterpret_cast<const char*>(r.position()), length);
  r.advance(length);
  return true;
}

inline bool read_double(Reader& r, Err& e, WireType type, double& out) {
  if (type != WireType::SixtyFourBit) return fail_wire_type(e, type, WireType::SixtyFourBit);
  std::uint64_t bits = 0;
  if (auto err = r.read_fixed64(bits); err != ReadError::None) return fail_read(e, err);
  // The eight little-endian bytes are reinterpreted as the IEEE double they encode.
  out = std::bit_cast<double>(bits);
  return true;
}

inline bool read_optional_double(Reader& r, Err& e, WireType type, std::optional<double>& out) {
  // The optional is set to 0.0 before the read, so a field that is present stays distinct from an
  // absent one even when its value is zero.
  if (!out) out.emplace(0.0);
  return read_double(r, e, type, *out);
}

inline bool read_uint64(Reader& r, Err& e, WireType type, std::uint64_t& out) {
  if (type != WireType::Varint) return fail_wire_type(e, type, WireType::Varint);
  // The full 64-bit varint is stored as read, with no range check.
  if (auto err = r.read_varint(out); err != ReadError::None) return fail_read(e, err);
  return true;
}

inline bool read_int64(Reader& r, Err& e, WireType type, std::int64_t& out) {
  std::uint64_t v = 0;
  if (!read_uint64(r, e, type, v)) return false;
  // Reinterpreted as two's complement: the ten-byte varint 0xFFFFFFFFFFFFFFFF gives -1.
  out = static_cast<std::int64_t>(v);
  return true;
}

inline bool read_int32(Reader& r, Err& e, WireType type, std::int32_t& out) {
  std::uint64_t v = 0;
  if (!read_uint64(r, e, type, v)) return false;
  // Only the low 32 bits are kept before the signed cast. A -1 sent as a ten-byte varint gives
  // 0xFFFFFFFF and so -1, and 2^32 + 5 gives 5.
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return true;
}

inline bool read_bool(Reader& r, Err& e, WireType type, bool& out) {
  std::uint64_t v = 0;
  if (!read_uint64(r, e, type, v)) return false;
  // Any nonzero varint is true; e.g. 2 reads as true.
  out = v != 0;
  return true;
}

// Repeated int32: one varint, or a packed run.
bool read_repeated_int32(Reader& r, Err& e, WireType type, std::vector<std::int32_t>& list) {
  // A packed run: one length, then varints back to back up to the limit.
  if (type == WireType::LengthDelimited) {
    std::size_t length = 0;
    // read_length bounds the run by the remaining input, so the limit lies inside the body.
    if (auto err = r.read_length(length); err != ReadError::None) return fail_read(e, err);
    const std::uint8_t* limit = r.position() + length;
    while (r.position() < limit) {
      std::uint64_t v = 0;
      if (auto err = r.read_varint(v); err != ReadError::None) return fail_read(e, err);
      // Each value goes through the same 32-bit truncation as in read_int32. Values are appended
      // as they are read.
      list.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    // A varint that started before the limit but ended past it leaves the position beyond the
    // limit.
    if (r.position() != limit) return fail(e, "delimited length exceeded");
    return true;
  }
  if (type != WireType::Varint) return fail_wire_type(e, type, WireType::Varint);
  std::int32_t v = 0;
  // A single unpacked value is appended. Packed and unpacked occurrences of the same field all add
  // to one list.
  if (!read_int32(r, e, type, v)) return false;
  list.push_back(v);
  return true;
}

// Repeated double: eight bytes, or a packed run.
bool read_repeated_double(Reader& r, Err& e, WireType type, std::vector<double>& list) {
  if (type == WireType::LengthDelimited) {
    std::size_t length = 0;
    if (auto err = r.read_length(length); err != ReadError::None) return fail_read(e, err);
    // Only whole eight-byte values are read here; any remainder is handled after the loop.
    const std::size_t whole = length / 8;
    // Reserved once for the whole run rather than growing value by value.
    list.reserve(list.size() + whole);
    for (std::size_t i = 0; i < whole; ++i) {
      std::uint64_t bits = 0;
      (void)r.read_fixed64(bits);  // within the checked length
      list.push_back(std::bit_cast<double>(bits));
    }
    // E.g. with a length of 20, two values are appended from 16 bytes, and the 4 bytes left over
    // fail here.
    if (length % 8 != 0) {
      // The last value would run past the end of the run.
      if (r.remaining() < 8) return fail(e, "buffer underflow");
      // When at least eight bytes remain in the whole input, the failure is reported as crossing
      // the run's limit instead.
      return fail(e, "delimited length exceeded");
    }
    return true;
  }
  // Outside a packed run, a double must arrive as a 64-bit field.
  if (type != WireType::SixtyFourBit) return fail_wire_type(e, type, WireType::SixtyFourBit);
  double v = 0.0;
  if (!read_double(r, e, type, v)) return false;
  list.push_back(v);
  return true;
}

// One map entry, read from its length varint on whatever the wire type:
// field 1 the key, field 2 the value, other fields skipped; then inserted,
// replacing the value of an equal key.
template <class V, class ReadValue>
bool read_map_entry(Reader& r, Err& e, int budget, std::map<std::string, V>& map, ReadValue read_value) {
  // Key and value start empty, so an entry that lacks either field is inserted with an empty key
  // or a default value.
  std::string key;
  V value{};
  // Entry fields are read like a nested message, so each entry uses up budget as a nested message
  // does.
  const bool ok = read_delimited_fields(r, e, budget, [&](std::uint32_t field, WireType t, int b) {
    switch (field) {
      // If an entry holds its key twice, the later key is kept.
      case 1: return read_string(r, e, t, key);
      // The value reader gets the entry's inner budget, and a message value passes that on to its
      // own fields.
      case 2: return read_value(t, value, b);
      default: return skip_field(r, e, t, field, b);
    }
  });
  // A failed entry inserts nothing into the map.
  if (!ok) return false;
  // A key already in the map gets its value replaced, so the last entry for a key wins.
  map.insert_or_assign(std::move(key), std::move(value));
  return true;
}

bool read_string_map_entry(Reader& r, Err& e, int budget, std::map<std::string, std::string>& map) {
  // The value is a string read with the same UTF-8 check as the key, so the budget is not needed
  // for it.
  return read_map_entry(r, e, budget, map,
                        [&](WireType t, std::string& value, int) { return read_string(r, e, t, value); });
}

// ---------------------------------------------------------------------------
// Boreholes.

bool merge_borehole_field(Borehole& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  // Field numbers not listed here, including 2, are passed to skip_field.
  switch (field) {
    case 1: return read_string(r, e, t, m.id) || at(e, "Borehole", "id");
    case 3: return read_double(r, e, t, m.northing) || at(e, "Borehole", "northing");
    case 4: return read_double(r, e, t, m.easting) || at(e, "Borehole", "easting");
    case 5: return read_double(r, e, t, m.elevation) || at(e, "Borehole", "elevation");
    case 6: return read_string(r, e, t, m.srs) || at(e, "Borehole", "srs");
    case 7: return read_double(r, e, t, m.total_length) || at(e, "Borehole", "total_length");
    default: return skip_field(r, e, t, field, budget);
  }
}

// Every field other than 1 is skipped.
bool merge_borehole_id_field(BoreholeId& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  if (field == 1) return read_string(r, e, t, m.borehole_id) || at(e, "BoreholeId", "borehole_id");
  return skip_field(r, e, t, field, budget);
}

bool merge_borehole_count_field(BoreholeCountResponse& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                int budget) {
  // count is read as an unsigned varint of up to 64 bits.
  if (field == 1) return read_uint64(r, e, t, m.count) || at(e, "BoreholeCountResponse", "count");
  return skip_field(r, e, t, field, budget);
}

bool merge_point2_field(Point2& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_double(r, e, t, m.x) || at(e, "Point2", "x");
    case 2: return read_double(r, e, t, m.y) || at(e, "Point2", "y");
    default: return skip_field(r, e, t, field, budget);
  }
}

// Each coordinate is a 64-bit double; field numbers above 3 are skipped.
bool merge_point3_field(Point3& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_double(r, e, t, m.x) || at(e, "Point3", "x");
    case 2: return read_double(r, e, t, m.y) || at(e, "Point3", "y");
    case 3: return read_double(r, e, t, m.z) || at(e, "Point3", "z");
    default: return skip_field(r, e, t, field, budget);
  }
}

// ---------------------------------------------------------------------------
// Metadata.

bool merge_timestamp_field(Timestamp& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  // seconds is read as int64 and nanos as int32, both from plain varints, with no range check on
  // nanos.
  switch (field) {
    case 1: return read_int64(r, e, t, m.seconds) || at(e, "Timestamp", "seconds");
    case 2: return read_int32(r, e, t, m.nanos) || at(e, "Timestamp", "nanos");
    default: return skip_field(r, e, t, field, budget);
  }
}

// Declared ahead because MetadataValue and Link nest in each other: a link's label is a
// MetadataValue that may itself hold a Link. The budget is what bounds that recursion.
bool merge_metadata_value_field(MetadataValue& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget);

bool merge_link_field(Link& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.href) || at(e, "Link", "href");
    case 2:
      // The label is allocated on its first occurrence, and later occurrences merge into the same
      // object.
      if (!m.label) m.label = std::make_unique<MetadataValue>();
      return read_message(r, e, t, budget, *m.label, merge_metadata_value_field) || at(e, "Link", "label");
    default: return skip_field(r, e, t, field, budget);
  }
}

// One member of the oneof `value`: the held member of the same field is
// updated in place; another member replaces it and is read fresh.
template <std::size_t I, class T, class ReadFn>
inline bool merge_value_member(MetadataValue& m, ReadFn read) {
  // The held member is read into in place, so e.g. a second occurrence of a Timestamp member
  // merges its fields into the first.
  if (m.value && m.value->index() == I) return read(std::get<I>(*m.value));
  // Any other member, or none, is first replaced by a value-initialized member I, and the read
  // fills that.
  return read(std::get<I>(m.value.emplace(std::in_place_index<I>)));
}

// Fields 1 to 7 select their member directly. The only caller passes fields 1 to 8, so the default
// case is field 8, the Link member.
bool merge_metadata_value_oneof(MetadataValue& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    // E.g. field 6 followed by field 1 ends holding the integer member, and the Timestamp read
    // earlier is discarded.
    case 1:
      return merge_value_member<MetadataValue::kInteger, std::int64_t>(
          m, [&](std::int64_t& v) { return read_int64(r, e, t, v); });
    case 2:
      return merge_value_member<MetadataValue::kFloat, double>(m, [&](double& v) { return read_double(r, e, t, v); });
    case 3:
      return merge_value_member<MetadataValue::kBool, bool>(m, [&](bool& v) { return read_bool(r, e, t, v); });
    case 4:
      return merge_value_member<MetadataValue::kLiteralString, std::string>(
          m, [&](std::string& v) { return read_string(r, e, t, v); });
    case 5:
      return merge_value_member<MetadataValue::kTranslatableString, std::string>(
          m, [&](std::string& v) { return read_string(r, e, t, v); });
    case 6:
      return merge_value_member<MetadataValue::kTimestamp, Timestamp>(
          m, [&](Timestamp& v) { return read_message(r, e, t, budget, v, merge_timestamp_field); });
    case 7:
      return merge_value_member<MetadataValue::kDate, Timestamp>(
          m, [&](Timestamp& v) { return read_message(r, e, t, budget, v, merge_timestamp_field); });
    default:
      return merge_value_member<MetadataValue::kLink, Link>(
          m, [&](Link& v) { return read_message(r, e, t, budget, v, merge_link_field); });
  }
}

bool merge_metadata_value_field(MetadataValue& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  // All eight oneof fields share one path pair, so a failure names the oneof rather than the
  // member.
  if (field >= 1 && field <= 8) {
    return merge_metadata_value_oneof(m, field, t, r, e, budget) || at(e, "MetadataValue", "value");
  }
  return skip_field(r, e, t, field, budget);
}

bool merge_metadata_field(Metadata& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.key) || at(e, "Metadata", "key");
    // The value is created on its first occurrence and merged on later ones.
    case 2:
      return read_optional_message(r, e, t, budget, m.value, merge_metadata_value_field) ||
             at(e, "Metadata", "value");
    // positions accepts both packed runs and single varints, and both add to the same list.
    case 3: return read_repeated_int32(r, e, t, m.positions) || at(e, "Metadata", "positions");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_borehole_metadata_field(BoreholeMetadata& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                   int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, "BoreholeMetadata", "borehole_id");
    case 2:
      // Each occurrence appends a new Metadata item.
      return read_repeated_message(r, e, t, budget, m.metadata, merge_metadata_field) ||
             at(e, "BoreholeMetadata", "metadata");
    default: return skip_field(r, e, t, field, budget);
  }
}

// ---------------------------------------------------------------------------
// Layers.

bool merge_stratigraphy_field(Stratigraphy& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.key) || at(e, "Stratigraphy", "key");
    case 2: return read_string(r, e, t, m.color) || at(e, "Stratigraphy", "color");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_lithology_field(Lithology& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    // litho_rank goes through read_int32's 32-bit truncation.
    case 1: return read_int32(r, e, t, m.litho_rank) || at(e, "Lithology", "litho_rank");
    case 2: return read_string(r, e, t, m.key) || at(e, "Lithology", "key");
    case 3:
      return read_repeated_message(r, e, t, budget, m.metadata, merge_metadata_field) ||
             at(e, "Lithology", "metadata");
    default: return skip_field(r, e, t, field, budget);
  }
}

// The listed field numbers jump from 4 to 11; fields 5 to 10 and any above 17 are skipped.
bool merge_layer_field(Layer& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, "Layer", "borehole_id");
    case 2: return read_string(r, e, t, m.layer_id) || at(e, "Layer", "layer_id");
    case 3: return read_double(r, e, t, m.depth_from) || at(e, "Layer", "depth_from");
    case 4: return read_double(r, e, t, m.depth_to) || at(e, "Layer", "depth_to");
    case 11:
      // The vertical depths are optional doubles, so an absent field stays nullopt while a 0.0
      // that was sent is kept.
      return read_optional_double(r, e, t, m.vertical_depth_from) || at(e, "Layer", "vertical_depth_from");
    case 12: return read_optional_double(r, e, t, m.vertical_depth_to) || at(e, "Layer", "vertical_depth_to");
    case 13:
      return read_optional_message(r, e, t, budget, m.stratigraphy, merge_stratigraphy_field) ||
             at(e, "Layer", "stratigraphy");
    case 14:
      return read_repeated_message(r, e, t, budget, m.lithology, merge_lithology_field) ||
             at(e, "Layer", "lithology");
    case 15:
      // Each occurrence appends one string.
      return read_repeated_string(r, e, t, m.rendered_lithology) || at(e, "Layer", "rendered_lithology");
    case 16:
      return read_repeated_message(r, e, t, budget, m.metadata, merge_metadata_field) || at(e, "Layer", "metadata");
    case 17:
      return read_repeated_string(r, e, t, m.main_lithology_components) ||
             at(e, "Layer", "main_lithology_components");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_layer_with_path_field(LayerWithPath& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                 int budget) {
  switch (field) {
    case 1:
      // layer is created on its first occurrence, and a repeated field 1 merges into it.
      return read_optional_message(r, e, t, budget, m.layer, merge_layer_field) || at(e, "LayerWithPath", "layer");
    case 2:
      // Each occurrence appends one Point3 to the path, in the order received.
      return read_repeated_message(r, e, t, budget, m.path, merge_point3_field) || at(e, "LayerWithPath", "path");
    default: return skip_field(r, e, t, field, budget);
  }
}

// Field 2 is not listed and is skipped.
bool merge_borehole_on_line_string_field(BoreholeOnLineString& m, std::uint32_t field, WireType t, Reader& r,
                                         Err& e, int budget) {
  switch (field) {
    case 1:
      return read_optional_message(r, e, t, budget, m.borehole, merge_borehole_field) ||
             at(e, "BoreholeOnLineString", "borehole");
    case 3:
      return read_optional_message(r, e, t, budget, m.projected_location, merge_point2_field) ||
             at(e, "BoreholeOnLineString", "projected_location");
    case 4:
      return read_double(r, e, t, m.distance_on_segment) || at(e, "BoreholeOnLineString", "distance_on_segment");
    case 5:
      return read_double(r, e, t, m.distance_from_segment) ||
             at(e, "BoreholeOnLineString", "distance_from_segment");
    // segment is read as an unsigned 64-bit varint.
    case 6: return read_uint64(r, e, t, m.segment) || at(e, "BoreholeOnLineString", "segment");
    default: return skip_field(r, e, t, field, budget);
  }
}

// A message member of a chunk oneof.
template <std::size_t I, class Chunk, class MergeField>
inline bool merge_chunk_message(std::optional<Chunk>& slot, Reader& r, Err& e, WireType t, int budget,
                                MergeField merge_field) {
  if (slot && slot->index() == I) return read_message(r, e, t, budget, std::get<I>(*slot), merge_field);
  // Checked before emplace, so a field with the wrong wire type does not replace the member that
  // is held.
  if (t != WireType::LengthDelimited) return fail_wire_type(e, t, WireType::LengthDelimited);
  return read_message(r, e, t, budget, std::get<I>(slot.emplace(std::in_place_index<I>)), merge_field);
}

// A bytes member of a chunk oneof: the new run replaces whatever is held.
template <std::size_t I, class Chunk>
inline bool merge_chunk_bytes(std::optional<Chunk>& slot, Reader& r, Err& e, WireType t) {
  if (slot && slot->index() == I) return read_bytes(r, e, t, std::get<I>(*slot));
  std::string fresh;
  // Read into a local first, so a failed read leaves any held member untouched.
  if (!read_bytes(r, e, t, fresh)) return false;
  slot.emplace(std::in_place_index<I>, std::move(fresh));
  return true;
}

bool merge_borehole_with_layers_chunk_field(BoreholeWithLayersChunk& m, std::uint32_t field, WireType t,
                                            Reader& r, Err& e, int budget) {
  using C = BoreholeWithLayersChunk;
  switch (field) {
    case 1:
      // Both members report the same path pair; the text and any inner pairs tell them apart.
      return merge_chunk_message<C::kBorehole>(m.chunk, r, e, t, budget, merge_borehole_field) ||
             at(e, "BoreholeWithLayersChunk", "chunk");
    case 2:
      return merge_chunk_message<C::kLayer>(m.chunk, r, e, t, budget, merge_layer_field) ||
             at(e, "BoreholeWithLayersChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_borehole_with_layers_with_path_chunk_field(BoreholeWithLayersWithPathChunk& m, std::uint32_t field,
                                                      WireType t, Reader& r, Err& e, int budget) {
  using C = BoreholeWithLayersWithPathChunk;
  switch (field) {
    case 1:
      // Field 1 holds a Borehole, as in BoreholeWithLayersChunk; field 2 differs in holding a
      // LayerWithPath instead of a bare Layer.
      return merge_chunk_message<C::kBorehole>(m.chunk, r, e, t, budget, merge_borehole_field) ||
             at(e, "BoreholeWithLayersWithPathChunk", "chunk");
    case 2:
      return merge_chunk_message<C::kLayerWithPath>(m.chunk, r, e, t, budget, merge_layer_with_path_field) ||
             at(e, "BoreholeWithLayersWithPathChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_borehole_on_line_string_chunk_field(BoreholeOnLineStringChunk& m, std::uint32_t field, WireType t,
                                               Reader& r, Err& e, int budget) {
  using C = BoreholeOnLineStringChunk;
  switch (field) {
    case 1:
      // A later field 1 or 2 in the same message switches or merges the chunk in the way
      // merge_chunk_message does.
      return merge_chunk_message<C::kBoreholeOnLineString>(m.chunk, r, e, t, budget,
                                                           merge_borehole_on_line_string_field) ||
             at(e, "BoreholeOnLineStringChunk", "chunk");
    case 2:
      return merge_chunk_message<C::kLayerWithPath>(m.chunk, r, e, t, budget, merge_layer_with_path_field) ||
             at(e, "BoreholeOnLineStringChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

// ---------------------------------------------------------------------------
// Logs.

bool merge_log_info_field(LogInfo& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    // log_name and log_description are plain strings, while log_unit is optional, so a missing
    // unit stays distinct from an empty one.
    case 1: return read_string(r, e, t, m.log_name) || at(e, "LogInfo", "log_name");
    case 2: return read_string(r, e, t, m.log_description) || at(e, "LogInfo", "log_description");
    case 3: return read_optional_string(r, e, t, m.log_unit) || at(e, "LogInfo", "log_unit");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_log_summary_field(LogSummary& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1:
      // log_info is created on its first occurrence and merged on later ones.
      return read_optional_message(r, e, t, budget, m.log_info, merge_log_info_field) ||
             at(e, "LogSummary", "log_info");
    // min and max stay nullopt when they are absent.
    case 2: return read_optional_double(r, e, t, m.min) || at(e, "LogSummary", "min");
    case 3: return read_optional_double(r, e, t, m.max) || at(e, "LogSummary", "max");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_parameter_info_field(ParameterInfo& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.description) || at(e, "ParameterInfo", "description");
    case 2: return read_optional_string(r, e, t, m.unit) || at(e, "ParameterInfo", "unit");
    case 3: return read_string(r, e, t, m.value) || at(e, "ParameterInfo", "value");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_well_info_field(WellInfo& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.description) || at(e, "WellInfo", "description");
    case 2: return read_optional_string(r, e, t, m.unit) || at(e, "WellInfo", "unit");
    case 3: return read_string(r, e, t, m.data) || at(e, "WellInfo", "data");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_log_info_for_borehole_field(LogInfoForBorehole& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                       int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, "LogInfoForBorehole", "borehole_id");
    case 2:
      return read_repeated_message(r, e, t, budget, m.log_info, merge_log_info_field) ||
             at(e, "LogInfoForBorehole", "log_info");
    case 3:
      // Each occurrence of field 3 is one map entry. Its value is a ParameterInfo read as a nested
      // message with the entry's inner budget.
      return read_map_entry(r, e, budget, m.parameter_info,
                            [&](WireType vt, ParameterInfo& v, int b) {
                              return read_message(r, e, vt, b, v, merge_parameter_info_field);
                            }) ||
             at(e, "LogInfoForBorehole", "parameter_info");
    case 4:
      // Like parameter_info: one entry per occurrence, with a WellInfo value read as a nested
      // message, and a repeated key keeps the later value.
      return read_map_entry(r, e, budget, m.well_info,
                            [&](WireType vt, WellInfo& v, int b) {
                              return read_message(r, e, vt, b, v, merge_well_info_field);
                            }) ||
             at(e, "LogInfoForBorehole", "well_info");
    case 5: return read_optional_string(r, e, t, m.other) || at(e, "LogInfoForBorehole", "other");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_optional_value_field(OptionalValue& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  // An element without field 1 keeps value as nullopt, so it stays distinct from an element
  // holding 0.0.
  if (field == 1) return read_optional_double(r, e, t, m.value) || at(e, "OptionalValue", "value");
  return skip_field(r, e, t, field, budget);
}

bool merge_log_values_for_borehole_field(LogValuesForBorehole& m, std::uint32_t field, WireType t, Reader& r,
                                         Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, "LogValuesForBorehole", "borehole_id");
    case 2:
      return read_optional_message(r, e, t, budget, m.log_info, merge_log_info_field) ||
             at(e, "LogValuesForBorehole", "log_info");
    case 3:
      // Each occurrence appends one OptionalValue, keeping the order received.
      return read_repeated_message(r, e, t, budget, m.values, merge_optional_value_field) ||
             at(e, "LogValuesForBorehole", "values");
    // depth accepts packed runs and single doubles, and both add to one list.
    case 4: return read_repeated_double(r, e, t, m.depth) || at(e, "LogValuesForBorehole", "depth");
    default: return skip_field(r, e, t, field, budget);
  }
}

// ---------------------------------------------------------------------------
// Reference data and translations.

// A key and two optional texts; the records differ only in their names.
struct KeyNames {
  // message names the record in path pairs; f1 to f3 name its fields 1 to 3.
  std::string_view message, f1, f2, f3;
};

// Fields 1 to 3 go to key, second and third. names supplies the pairs for at(), so the three
// record types share one body.
bool merge_key_record_field(std::string& key, std::optional<std::string>& second,
                            std::optional<std::string>& third, const KeyNames& names, std::uint32_t field,
                            WireType t, Reader& r, Err& e, int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, key) || at(e, names.message, names.f1);
    case 2: return read_optional_string(r, e, t, second) || at(e, names.message, names.f2);
    case 3: return read_optional_string(r, e, t, third) || at(e, names.message, names.f3);
    default: return skip_field(r, e, t, field, budget);
  }
}

constexpr KeyNames kStratigraphyDataNames{"StratigraphyData", "key", "long_name", "short_name"};
constexpr KeyNames kLithologyDataNames{"LithologyData", "key", "long_name", "short_name"};
// For LithologyTexture the optional fields are content and color, not long_name and short_name.
constexpr KeyNames kLithologyTextureNames{"LithologyTexture", "key", "content", "color"};

bool merge_stratigraphy_data_field(StratigraphyData& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                   int budget) {
  return merge_key_record_field(m.key, m.long_name, m.short_name, kStratigraphyDataNames, field, t, r, e, budget);
}
bool merge_lithology_data_field(LithologyData& m, std::uint32_t field, WireType t, Reader& r, Err& e, int budget) {
  return merge_key_record_field(m.key, m.long_name, m.short_name, kLithologyDataNames, field, t, r, e, budget);
}
bool merge_lithology_texture_field(LithologyTexture& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                   int budget) {
  return merge_key_record_field(m.key, m.content, m.color, kLithologyTextureNames, field, t, r, e, budget);
}

bool merge_supported_languages_field(GetSupportedLanguagesResponse& m, std::uint32_t field, WireType t, Reader& r,
                                     Err& e, int budget) {
  if (field == 1) {
    // Each occurrence appends one language string.
    return read_repeated_string(r, e, t, m.language) || at(e, "GetSupportedLanguagesResponse", "language");
  }
  return skip_field(r, e, t, field, budget);
}

bool merge_borehole_translation_field(BoreholeTranslation& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                      int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, "BoreholeTranslation", "borehole_id");
    case 2: return read_optional_string(r, e, t, m.long_name) || at(e, "BoreholeTranslation", "long_name");
    case 3: return read_optional_string(r, e, t, m.short_name) || at(e, "BoreholeTranslation", "short_name");
    case 4:
      // Each occurrence of field 4 is one map entry, and a repeated key keeps the later text.
      return read_string_map_entry(r, e, budget, m.metadata_translation) ||
             at(e, "BoreholeTranslation", "metadata_translation");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_layer_lithology_translation_field(LayerLithologyTranslation& m, std::uint32_t field, WireType t,
                                             Reader& r, Err& e, int budget) {
  switch (field) {
    // litho_rank is truncated to 32 bits as in read_int32.
    case 1: return read_int32(r, e, t, m.litho_rank) || at(e, "LayerLithologyTranslation", "litho_rank");
    case 2:
      return read_optional_string(r, e, t, m.percentage_text) ||
             at(e, "LayerLithologyTranslation", "percentage_text");
    case 3:
      return read_string_map_entry(r, e, budget, m.metadata_translation) ||
             at(e, "LayerLithologyTranslation", "metadata_translation");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_layer_translation_field(LayerTranslation& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                   int budget) {
  switch (field) {
    case 1: return read_string(r, e, t, m.layer_id) || at(e, "LayerTranslation", "layer_id");
    case 2:
      // Each occurrence appends one LayerLithologyTranslation.
      return read_repeated_message(r, e, t, budget, m.lithology_translations,
                                   merge_layer_lithology_translation_field) ||
             at(e, "LayerTranslation", "lithology_translations");
    case 3:
      return read_string_map_entry(r, e, budget, m.metadata_translation) ||
             at(e, "LayerTranslation", "metadata_translation");
    default: return skip_field(r, e, t, field, budget);
  }
}

// ---------------------------------------------------------------------------
// Export chunks.

bool merge_exported_borehole_csv_metadata_field(ExportedBoreholeCsvMetadata& m, std::uint32_t field, WireType t,
                                                Reader& r, Err& e, int budget) {
  // The message name used in every path pair in this function.
  constexpr std::string_view M = "ExportedBoreholeCsvMetadata";
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, M, "borehole_id");
    case 2: return read_string(r, e, t, m.basic_data_path_in_zip) || at(e, M, "basic_data_path_in_zip");
    case 3: return read_optional_string(r, e, t, m.layer_path_in_zip) || at(e, M, "layer_path_in_zip");
    case 4:
      return read_optional_string(r, e, t, m.directional_path_in_zip) || at(e, M, "directional_path_in_zip");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_exported_borehole_las_metadata_field(ExportedBoreholeLasMetadata& m, std::uint32_t field, WireType t,
                                                Reader& r, Err& e, int budget) {
  constexpr std::string_view M = "ExportedBoreholeLasMetadata";
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, M, "borehole_id");
    case 2: return read_string(r, e, t, m.path_in_zip) || at(e, M, "path_in_zip");
    // The booleans are read as varints, with any nonzero value true.
    case 3: return read_bool(r, e, t, m.is_original) || at(e, M, "is_original");
    case 4: return read_bool(r, e, t, m.includes_strat) || at(e, M, "includes_strat");
    case 5: return read_bool(r, e, t, m.includes_litho) || at(e, M, "includes_litho");
    // Each occurrence appends one log name.
    case 6: return read_repeated_string(r, e, t, m.included_logs) || at(e, M, "included_logs");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_export_las_metadata_field(ExportLasMetadata& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                     int budget) {
  constexpr std::string_view M = "ExportLasMetadata";
  switch (field) {
    case 1: return read_string(r, e, t, m.path_in_zip) || at(e, M, "path_in_zip");
    case 2: return read_bool(r, e, t, m.is_original) || at(e, M, "is_original");
    case 3: return read_repeated_string(r, e, t, m.included_logs) || at(e, M, "included_logs");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_export_all_metadata_field(ExportAllMetadata& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                     int budget) {
  constexpr std::string_view M = "ExportAllMetadata";
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, M, "borehole_id");
    case 2:
      // Each occurrence appends one ExportLasMetadata.
      return read_repeated_message(r, e, t, budget, m.las_metadata, merge_export_las_metadata_field) ||
             at(e, M, "las_metadata");
    case 3: return read_string(r, e, t, m.basic_data_path_in_zip) || at(e, M, "basic_data_path_in_zip");
    case 4: return read_optional_string(r, e, t, m.layer_path_in_zip) || at(e, M, "layer_path_in_zip");
    case 5:
      return read_optional_string(r, e, t, m.directional_path_in_zip) || at(e, M, "directional_path_in_zip");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_missing_las_export_field(MissingLasExport& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                    int budget) {
  constexpr std::string_view M = "MissingLasExport";
  switch (field) {
    case 1: return read_string(r, e, t, m.borehole_id) || at(e, M, "borehole_id");
    case 2: return read_string(r, e, t, m.log) || at(e, M, "log");
    // Field 3 is not listed and is skipped.
    case 4: return read_bool(r, e, t, m.not_all_original_rights) || at(e, M, "not_all_original_rights");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_export_csv_chunk_field(ExportCsvResponseChunk& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                  int budget) {
  using C = ExportCsvResponseChunk;
  switch (field) {
    case 1:
      return merge_chunk_message<C::kMetadata>(m.chunk, r, e, t, budget,
                                               merge_exported_borehole_csv_metadata_field) ||
             at(e, "ExportCsvResponseChunk", "chunk");
    // A data run replaces a held metadata member only after it has been read in full.
    case 2: return merge_chunk_bytes<C::kData>(m.chunk, r, e, t) || at(e, "ExportCsvResponseChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_export_las_chunk_field(ExportLasResponseChunk& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                  int budget) {
  using C = ExportLasResponseChunk;
  switch (field) {
    case 1:
      return merge_chunk_message<C::kMetadata>(m.chunk, r, e, t, budget,
                                               merge_exported_borehole_las_metadata_field) ||
             at(e, "ExportLasResponseChunk", "chunk");
    case 2:
      // Field 2 switches the chunk to, or merges into, a MissingLasExport member.
      return merge_chunk_message<C::kMissingLasExport>(m.chunk, r, e, t, budget, merge_missing_las_export_field) ||
             at(e, "ExportLasResponseChunk", "chunk");
    case 3: return merge_chunk_bytes<C::kData>(m.chunk, r, e, t) || at(e, "ExportLasResponseChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

bool merge_export_all_chunk_field(ExportAllResponseChunk& m, std::uint32_t field, WireType t, Reader& r, Err& e,
                                  int budget) {
  using C = ExportAllResponseChunk;
  switch (field) {
    case 1:
      return merge_chunk_message<C::kMetadata>(m.chunk, r, e, t, budget, merge_export_all_metadata_field) ||
             at(e, "ExportAllResponseChunk", "chunk");
    case 2:
      return merge_chunk_message<C::kMissingLasExport>(m.chunk, r, e, t, budget, merge_missing_las_export_field) ||
             at(e, "ExportAllResponseChunk", "chunk");
    // Field 3 carries the raw data bytes, with no UTF-8 check.
    case 3: return merge_chunk_bytes<C::kData>(m.chunk, r, e, t) || at(e, "ExportAllResponseChunk", "chunk");
    default: return skip_field(r, e, t, field, budget);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

Decoded<Borehole> decode_borehole(Bytes body) { return decode_top_level<Borehole>(body, merge_borehole_field); }
// Each entry point decodes one whole message body at the top level with its merge function. These
// are the Decode arguments of the descriptors in methods.hpp.
Decoded<BoreholeId> decode_borehole_id(Bytes body) {
  return decode_top_level<BoreholeId>(body, merge_borehole_id_field);
}
Decoded<BoreholeOnLineStringChunk> decode_borehole_on_line_string_chunk(Bytes body) {
  return decode_top_level<BoreholeOnLineStringChunk>(body, merge_borehole_on_line_string_chunk_field);
}
Decoded<BoreholeCountResponse> decode_borehole_count_response(Bytes body) {
  return decode_top_level<BoreholeCountResponse>(body, merge_borehole_count_field);
}
Decoded<Layer> decode_layer(Bytes body) { return decode_top_level<Layer>(body, merge_layer_field); }
Decoded<LayerWithPath> decode_layer_with_path(Bytes body) {
  return decode_top_level<LayerWithPath>(body, merge_layer_with_path_field);
}
Decoded<BoreholeWithLayersChunk> decode_borehole_with_layers_chunk(Bytes body) {
  return decode_top_level<BoreholeWithLayersChunk>(body, merge_borehole_with_layers_chunk_field);
}
Decoded<BoreholeWithLayersWithPathChunk> decode_borehole_with_layers_with_path_chunk(Bytes body) {
  return decode_top_level<BoreholeWithLayersWithPathChunk>(body, merge_borehole_with_layers_with_path_chunk_field);
}
Decoded<BoreholeMetadata> decode_borehole_metadata(Bytes body) {
  return decode_top_level<BoreholeMetadata>(body, merge_borehole_metadata_field);
}
Decoded<LogInfoForBorehole> decode_log_info_for_borehole(Bytes body) {
  return decode_top_level<LogInfoForBorehole>(body, merge_log_info_for_borehole_field);
}
Decoded<LogValuesForBorehole> decode_log_values_for_borehole(Bytes body) {
  return decode_top_level<LogValuesForBorehole>(body, merge_log_values_for_borehole_field);
}
Decoded<LogSummary> decode_log_summary(Bytes body) {
  return decode_top_level<LogSummary>(body, merge_log_summary_field);
}
Decoded<StratigraphyData> decode_stratigraphy_data(Bytes body) {
  return decode_top_level<StratigraphyData>(body, merge_stratigraphy_data_field);
}
Decoded<LithologyData> decode_lithology_data(Bytes body) {
  return decode_top_level<LithologyData>(body, merge_lithology_data_field);
}
Decoded<LithologyTexture> decode_lithology_texture(Bytes body) {
  return decode_top_level<LithologyTexture>(body, merge_lithology_texture_field);
}
Decoded<GetSupportedLanguagesResponse> decode_get_supported_languages_response(Bytes body) {
  return decode_top_level<GetSupportedLanguagesResponse>(body, merge_supported_languages_field);
}
Decoded<BoreholeTranslation> decode_borehole_translation(Bytes body) {
  return decode_top_level<BoreholeTranslation>(body, merge_borehole_translation_field);
}
Decoded<LayerTranslation> decode_layer_translation(Bytes body) {
  return decode_top_level<LayerTranslation>(body, merge_layer_translation_field);
}
Decoded<ExportAllResponseChunk> decode_export_all_response_chunk(Bytes body) {
  return decode_top_level<ExportAllResponseChunk>(body, merge_export_all_chunk_field);
}
Decoded<ExportCsvResponseChunk> decode_export_csv_response_chunk(Bytes body) {
  return decode_top_level<ExportCsvResponseChunk>(body, merge_export_csv_chunk_field);
}
Decoded<ExportLasResponseChunk> decode_export_las_response_chunk(Bytes body) {
  return decode_top_level<ExportLasResponseChunk>(body, merge_export_las_chunk_field);
}

}  // namespace zud::proto
