// Reading a whole file that can be read to its end.
#pragma once

#include <optional>
#include <string>

namespace zar_ovadevi_zizezi::detail {

// The whole content of the regular file at `path`, or nullopt with the file
// system's error text in `error`. Anything else (a FIFO, a device, a
// directory) is refused without blocking and without reading from it.
std::optional<std::string> read_regular_file(const std::string& path, std::string& error);

}  // namespace zar_ovadevi_zizezi::detail
