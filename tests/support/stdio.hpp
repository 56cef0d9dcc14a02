// The process's standard streams taken over for a while: shows whether code
// under test reads the process's input or writes to its outputs.
#pragma once

#include <string>

namespace zud::testing {

// From construction until `restore`: standard input is a pipe holding `input`
// (then end of file), standard output and error go to one file. Restores the
// streams when it goes away, too.
class RedirectedStdio {
 public:
  explicit RedirectedStdio(const std::string& input);
  ~RedirectedStdio();
  RedirectedStdio(const RedirectedStdio&) = delete;
  RedirectedStdio& operator=(const RedirectedStdio&) = delete;

  struct Seen {
    std::string unread;   // what is left of the input
    std::string written;  // what went to standard output and error
  };
  Seen restore();

 private:
  int saved_[3] = {-1, -1, -1};
  int input_ = -1;   // read end of the input pipe
  int output_ = -1;  // the file behind standard output and error
};

}  // namespace zud::testing
