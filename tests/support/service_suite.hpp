// One TLS test service and one client handle made through the C API for a
// whole test suite.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/api_text.hpp"
#include "support/certs.hpp"
#include "support/service.hpp"
#include "zud_adevoded_api.h"
#include "zud_test_service/test_service.hpp"

namespace zud::testing {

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
