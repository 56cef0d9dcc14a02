# Precompiled headers for the heavy third-party headers, for every target of
# the tree, in clang builds (the sanitizer build). A unit that does not use a
# header pays little for it there: clang reads a precompiled header lazily.
# With GCC, loading the header image costs about as much as parsing the
# headers it saves, so GCC builds do without.
#
# One header per kind of target, built once and reused (REUSE_FROM) by every
# target of that kind, which must be compiled with the same flags:
#   product libraries   the standard library and Boost.Asio
#   test executables    the same and GoogleTest (tests/, fuzz/, bench/, tools/)
#   test libraries      the standard library and the gRPC C++ library
option(ZUD_PCH "Precompiled headers (clang only)" ON)
if(NOT ZUD_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  return()
endif()

set(zud_pch_std <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory>
  <mutex> <optional> <string> <string_view> <thread> <utility> <variant> <vector>)
set(zud_pch_asio <boost/asio/as_tuple.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
  <boost/asio/connect.hpp> <boost/asio/detached.hpp> <boost/asio/experimental/awaitable_operators.hpp>
  <boost/asio/experimental/concurrent_channel.hpp> <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp>
  <boost/asio/post.hpp> <boost/asio/read.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
  <boost/asio/use_awaitable.hpp> <boost/asio/write.hpp>)

set(zud_pch_dir ${CMAKE_BINARY_DIR}/pch)
file(CONFIGURE OUTPUT ${zud_pch_dir}/holder.cpp CONTENT "int main() { return 0; }\n")

# -pthread changes what a header means to clang, so every C++ unit gets it
# and one header fits all.
function(zud_pch_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-pthread>)
endfunction()

# A target that only builds the header `name` of `headers` for targets of `type`.
function(zud_pch_holder name type headers libraries)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${name} ${zud_pch_dir}/holder.cpp)
  else()
    add_library(${name} OBJECT ${zud_pch_dir}/holder.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${libraries})
  zud_pch_flags(${name})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

set(zud_pch_test_headers ${zud_pch_std} ${zud_pch_asio})
set(zud_pch_test_libraries Boost::headers)
if(ZUD_TESTS)
  find_package(GTest REQUIRED)
  list(APPEND zud_pch_test_headers <gtest/gtest.h> <gmock/gmock.h>)
  list(APPEND zud_pch_test_libraries GTest::gtest GTest::gmock)
endif()
zud_pch_holder(zud_pch_product LIBRARY "${zud_pch_std};${zud_pch_asio}" "Boost::headers")
zud_pch_holder(zud_pch_test_exe EXECUTABLE "${zud_pch_test_headers}" "${zud_pch_test_libraries}")
zud_pch_holder(zud_pch_test_lib LIBRARY "${zud_pch_std};<grpcpp/grpcpp.h>" "gRPC::grpc++")

# Every target of the tree with C++ sources of its own.
function(zud_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zud_pch_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

zud_pch_targets(${PROJECT_SOURCE_DIR} zud_all_targets)
foreach(target ${zud_all_targets})
  if(target MATCHES "^zud_pch_")
    continue()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$"
     OR NOT sources MATCHES "\\.(cpp|cc)(;|$)")
    continue()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
  zud_pch_flags(${target})
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM zud_pch_test_exe)
  elseif(dir MATCHES "^(tests|tools|bench|fuzz)(/|$)")
    target_precompile_headers(${target} REUSE_FROM zud_pch_test_lib)
  else()
    target_precompile_headers(${target} REUSE_FROM zud_pch_product)
  endif()
endforeach()
