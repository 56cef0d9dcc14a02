/*
 * Turns a Status into one line of debug text: the code's name, the message and metadata as quoted
 * strings with escapes, and the details as decimal byte values. The quoted and escaped forms share
 * append_escape's rules. The quoted form also escapes quote and backslash and wraps the text in
 * quotes; the escaped form does neither.
 */
#include "zar_ovadevi_zizezi/status.hpp"

#include <cstdio>

#include "zud/text/utf8.hpp"

namespace zar_ovadevi_zizezi {

std::string_view status_code_name(StatusCode code) {
  switch (code) {
    case StatusCode::Ok: return "Ok";
    case StatusCode::Cancelled: return "Cancelled";
    case StatusCode::Unknown: return "Unknown";
    case StatusCode::InvalidArgument: return "InvalidArgument";
    case StatusCode::DeadlineExceeded: return "DeadlineExceeded";
    case StatusCode::NotFound: return "NotFound";
    case StatusCode::AlreadyExists: return "AlreadyExists";
    case StatusCode::PermissionDenied: return "PermissionDenied";
    case StatusCode::ResourceExhausted: return "ResourceExhausted";
    case StatusCode::FailedPrecondition: return "FailedPrecondition";
    case StatusCode::Aborted: return "Aborted";
    case StatusCode::OutOfRange: return "OutOfRange";
    case StatusCode::Unimplemented: return "Unimplemented";
    case StatusCode::Internal: return "Internal";
    case StatusCode::Unavailable: return "Unavailable";
    case StatusCode::DataLoss: return "DataLoss";
    case StatusCode::Unauthenticated: return "Unauthenticated";
  }
  // Reached only for a value outside the listed enumerators, which is then named like Unknown.
  return "Unknown";
}

namespace {
// Decodes one UTF-8 sequence at `i`; a byte that does not start a well-formed
// sequence stands for itself. Advances `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const zud::text::Utf8Step step = zud::text::decode_utf8(s, i);
  if (!step.valid) return static_cast<unsigned char>(s[i++]);
  i += step.length;
  return step.code_point;
}

// Characters that the debug text shows as \u{..}: controls, line and
// paragraph separators, and the invisible formatting characters.
bool is_non_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x180E) return true;
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E)) return true;
  if (cp >= 0x2060 && cp <= 0x206F) return true;
  if (cp == 0xFEFF || (cp >= 0xFFF0 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF) return true;
  if (cp >= 0xE000 && cp <= 0xF8FF) return true;      // private use
  if (cp >= 0xE0000 && cp <= 0xE0FFF) return true;    // tags and variation selectors supplement
  if (cp >= 0xF0000) return true;                     // supplementary private use
  return false;
}

// Appends the escape of a character that the debug text does not show as it
// is; false for every other character.
bool append_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case '\t': out += "\\t"; return true;
    case '\r': out += "\\r"; return true;
    case '\n': out += "\\n"; return true;
    case '\0': out += "\\0"; return true;
    default: break;
  }
  if (!is_non_printable(cp)) return false;
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
  out += buf;
  return true;
}
}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (!append_escape(out, cp)) {
      // Copies the original bytes from start to i, so a shown character keeps its exact encoding.
      out.append(text.data() + start, i - start);
    }
  }
  out.push_back('"');
}

void append_debug_escaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const zud::text::Utf8Step step = zud::text::decode_utf8(text, i);
    if (!step.valid) {
      // Unlike the quoted form, an ill-formed sequence is written as the step's code point encoded
      // in UTF-8, and it is skipped by the step's length rather than by one byte.
      zud::text::append_utf8(out, step.code_point);
    } else if (!append_escape(out, step.code_point)) {
      out.append(text.data() + i, step.length);
    }
    i += step.length;
  }
}

std::string Status::debug_text() const {
  std::string out = "Status { code: ";
  out += status_code_name(code);
  out += ", message: ";
  append_debug_quoted(out, message);
  out += ", details: [";
  for (std::size_t i = 0; i < details.size(); ++i) {
    if (i) out += ", ";
    // Each byte is read unsigned, so 0xFF shows as 255, not -1.
    out += std::to_string(static_cast<unsigned char>(details[i]));
  }
  out += "], metadata: {";
  for (std::size_t i = 0; i < metadata.size(); ++i) {
    if (i) out += ", ";
    append_debug_quoted(out, metadata[i].first);
    out += ": ";
    append_debug_quoted(out, metadata[i].second);
  }
  out += "} }";
  return out;
}

}  // namespace zar_ovadevi_zizezi
