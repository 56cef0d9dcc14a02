// The OTLP trace exporter's transport on our gRPC call layer: a plain
// "http://" endpoint channel, connected at the first export, driven by a
// runtime of its own that lives as long as the process (so destroying the
// client that started telemetry does not end trace export).
#pragma once

namespace zar_ovadevi_zizezi {

// Registers the transport factory with the telemetry component. Call before
// telemetry start-up; idempotent.
void install_otlp_transport();

}  // namespace zar_ovadevi_zizezi
