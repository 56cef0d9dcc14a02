// What the operation tests share: one TLS test service and one client handle
// for a whole test suite, and the C API's texts taken as strings.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/certs.hpp"
#include "support/service.hpp"
#include "zud_adevoded_api.h"
#include "zud_test_service/test_service.hpp"

namespace zud::testing {

// The text a C API function returned, released; "<null>" for null.
inline std::string take(char* text) {
  if (text == nullptr) return "<null>";
  std::string out(text);
  api_free_string(text);
  return out;
}

inline std::string last_error() {
  const char* e = api_last_error();
  return e ? e : "<none>";
}

template <class Base = ::testing::Test>
class ServiceSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    pki_ = new TestPki();
    service_ = start_tls_service(pki_->localhost).release();
    handle_ = api_create_client("127.0.0.1", service_->port(), pki_->ca.certificate.c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    api_destroy_client(handle_);
    delete service_;
    delete pki_;
  }

  static inline TestPki* pki_ = nullptr;
  static inline zud::test::TestService* service_ = nullptr;
  static inline ClientHandle* handle_ = nullptr;
};

}  // namespace zud::testing
