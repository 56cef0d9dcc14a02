// Texts of start-up: variables of the environment and the lower-casing of the
// filter directives and the trace file prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zur_erovur {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> env_unicode(const char* name);

// Full Unicode lower-casing of UTF-8 text (each ill-formed part reads as U+FFFD).
std::string unicode_lowercase(std::string_view utf8);

}  // namespace zur_erovur
