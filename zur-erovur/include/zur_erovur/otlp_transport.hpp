// The transport under the OTLP trace exporter: one unary gRPC call over plain
// HTTP/2. The network component implements it on its gRPC call layer and
// registers a factory before telemetry start-up; this component does not
// depend on the network component.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zur_erovur {

struct OtlpCallResult {
  bool ok = false;       // the call ended with gRPC status 0
  int grpc_status = -1;  // -1 when the exchange failed before a status
  std::string message;
};

using OtlpMetadata = std::vector<std::pair<std::string, std::string>>;

class OtlpTransport {
 public:
  virtual ~OtlpTransport() = default;
  // Sends `request` (an encoded protobuf message) to `path` and waits for the
  // reply until `timeout` has passed. Connects on first use. Called from the
  // batch processor's thread only, one call at a time.
  virtual OtlpCallResult unary_call(std::string_view path, std::string_view request, const OtlpMetadata& metadata,
                                    std::chrono::milliseconds timeout) = 0;
};

// Builds a transport for `endpoint` ("http://host:port") without connecting.
// Returns null and sets `error` when the endpoint cannot be used.
using OtlpTransportFactory =
    std::function<std::unique_ptr<OtlpTransport>(const std::string& endpoint, std::string& error)>;

void set_otlp_transport_factory(OtlpTransportFactory factory);

// The gRPC path of the OTLP trace service's Export method.
inline constexpr std::string_view kOtlpTraceExportPath =
    "/opentelemetry.proto.collector.trace.v1.TraceService/Export";

}  // namespace zur_erovur
