// Runs telemetry start-up in a process of its own and then follows its
// arguments, so tests can check what start-up reads and prints:
//   init                          start_telemetry_once()
//   setenv NAME=VALUE             change the environment
//   event LEVEL TARGET MESSAGE    emit an event (LEVEL 1-5)
//   span LEVEL TARGET NAME [k=v]  create and enter a span (one field at most)
//   end                           exit and close the innermost span
//   wait                          block until standard input is closed
//   spdlog LEVEL MESSAGE          log through spdlog's default logger (LEVEL 1-5)
//   context                       print "context {traceparent} [{tracestate}]" or "context none"
#include <cstdlib>
#include <deque>
#include <spdlog/spdlog.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "zur_erovur/telemetry.hpp"
#include "zur_erovur/trace_context.hpp"
#include "zur_erovur/tracing.hpp"

using namespace zur_erovur;

int main(int argc, char** argv) {
  struct Open {
    Span span;
    std::unique_ptr<Entered> entered;
  };
  std::vector<Open> stack;
  std::deque<std::string> keep;  // targets, names and field names must outlive their use
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& cmd = args[i];
    if (cmd == "init") {
      start_telemetry_once();
    } else if (cmd == "setenv") {
      const std::string& kv = args.at(++i);
      auto eq = kv.find('=');
      ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    } else if (cmd == "event") {
      auto level = static_cast<Level>(std::stoi(args.at(i + 1)));
      keep.push_back(args.at(i + 2));
      ZE_EVENT(level, keep.back(), args.at(i + 3), {});
      i += 3;
    } else if (cmd == "span") {
      auto level = static_cast<Level>(std::stoi(args.at(i + 1)));
      keep.push_back(args.at(i + 2));
      std::string_view target = keep.back();
      keep.push_back(args.at(i + 3));
      std::string_view name = keep.back();
      i += 3;
      Fields fields;
      if (i + 1 < args.size() && args[i + 1].find('=') != std::string::npos && args[i + 1].find(' ') == std::string::npos &&
          args[i + 1].rfind("setenv", 0) != 0) {
        const std::string& kv = args[++i];
        keep.push_back(kv.substr(0, kv.find('=')));
        fields.push_back({keep.back(), kv.substr(kv.find('=') + 1)});
      }
      Open o{Span::create(level, target, name, std::move(fields)), nullptr};
      o.entered = std::make_unique<Entered>(o.span.enter());
      stack.push_back(std::move(o));
    } else if (cmd == "end") {
      stack.pop_back();
    } else if (cmd == "spdlog") {
      static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::off, spdlog::level::err,
                                                              spdlog::level::warn, spdlog::level::info,
                                                              spdlog::level::debug, spdlog::level::trace};
      spdlog::log(kLevels[std::stoi(args.at(i + 1))], "{}", args.at(i + 2));
      i += 2;
    } else if (cmd == "context") {
      if (auto c = current_trace_context())
        std::cout << "context " << c->traceparent << " [" << c->tracestate << "]" << std::endl;
      else
        std::cout << "context none" << std::endl;
    } else if (cmd == "wait") {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
    } else {
      std::cerr << "unknown command " << cmd << "\n";
      return 2;
    }
  }
  while (!stack.empty()) stack.pop_back();
  return 0;
}
