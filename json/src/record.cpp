/*
 * Maps each field type (string, number or bool) to the reader call that reads it.
 */
#include "zud/json/record.hpp"

namespace zud::json {

bool read_field_value(Reader& r, std::string& out) { return r.read_string(out); }
bool read_field_value(Reader& r, double& out) { return r.read_number(out); }
bool read_field_value(Reader& r, bool& out) { return r.read_bool(out); }

}  // namespace zud::json
