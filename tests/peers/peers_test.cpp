// The helpers that start real peers: certificates, proxy daemons and the test
// service as a process.
#include <arpa/inet.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <thread>

#include "support/bounded_wait.hpp"
#include "support/certs.hpp"
#include "support/proxies.hpp"
#include "support/reference_channel.hpp"
#include "support/service.hpp"
#include "support/socks4a.hpp"

namespace {

using namespace std::chrono_literals;
using zud::testing::ProxyServer;
using zud::testing::read_file;

// A plain TCP connection to 127.0.0.1 that sends and receives in steps.
class Conversation {
 public:
  // The 10 second receive timeout bounds each recv, so a silent peer cannot hang a test; a failed
  // connect is kept in ok_ and makes say return empty.
  explicit Conversation(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Conversation() { ::close(fd_); }
  // Sends `out`, then reads until `want` bytes came or the peer stops.
  std::string say(const std::string& out, std::size_t want) {
    std::string in;
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; a short send also gives an
    // empty answer.
    if (!ok_ || ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return in;
    char buf[512];
    while (in.size() < want) {
      // Asks for no more than is still wanted, so bytes past `want` stay unread; a timeout, error
      // or close ends the loop with what came so far.
      ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, want - in.size()), 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    return in;
  }

 private:
  int fd_;
  bool ok_ = false;
};

// One connection per exchange, closed when the temporary is destroyed.
std::string exchange(std::uint16_t port, const std::string& out, std::size_t want) {
  return Conversation(port).say(out, want);
}

// The port in network byte order, high byte first: 443 gives the bytes 0x01 and 0xbb.
std::string port_bytes(std::uint16_t port) { return {static_cast<char>(port >> 8), static_cast<char>(port & 0xff)}; }

// A SOCKS5 CONNECT to localhost:port by domain name; returns the reply code (0 = succeeded) or -1.
int socks5_connect(std::uint16_t proxy, std::uint16_t port, const zud::testing::UserPassword* auth) {
  Conversation c(proxy);
  // Offers one method, chosen by whether auth is given, and accepts only a two-byte answer that
  // picks that same method.
  std::string method = c.say(auth ? std::string("\x05\x01\x02", 3) : std::string("\x05\x01\x00", 3), 2);
  if (method.size() != 2 || method[1] != (auth ? 2 : 0)) return -1;
  if (auth) {
    // The user name and the password each go with a one-byte length before them.
    std::string status = c.say(std::string("\x01", 1) + static_cast<char>(auth->user.size()) + auth->user +
                                   static_cast<char>(auth->password.size()) + auth->password,
                               2);
    if (status.size() != 2 || status[1] != 0) return -1;
  }
  // Asks for the host name localhost, whose 9 bytes are its length byte, and reads the first 10
  // bytes of the reply; byte 1 holds the reply code.
  std::string reply = c.say(std::string("\x05\x01\x00\x03\x09", 5) + "localhost" + port_bytes(port), 10);
  return reply.size() < 2 ? -1 : static_cast<unsigned char>(reply[1]);
}

const zud::testing::TestPki& pki() {
  // One test PKI for the whole binary, made on first use.
  static zud::testing::TestPki p;
  return p;
}

grpc::Status unary(std::shared_ptr<grpc::Channel> channel) {
  grpc::GenericStub stub(channel);
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + 120s);  // only against a hang
  grpc::Slice empty;
  // The request is a single empty slice, so the service gets an empty message.
  grpc::ByteBuffer request(&empty, 1), response;
  std::promise<grpc::Status> done;
  // The callback fills the promise; waiting on its future makes the call blocking.
  stub.UnaryCall(&ctx, "/zud_adevoded.BoreholeService/GetBoreholeCount", grpc::StubOptions(), &request, &response,
                 [&](grpc::Status s) { done.set_value(s); });
  return done.get_future().get();
}

std::shared_ptr<grpc::Channel> channel_to(std::uint16_t port, const std::string& ca_file,
                                          grpc::ChannelArguments args = {}) {
  return zud::testing::reference_channel("localhost", std::to_string(port), ca_file,
                                         zud::testing::test_channel_arguments(std::move(args)));
}

TEST(Certificates, ServerCertificateChainsToItsCaOnlyAndNamesItsHosts) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  service->set_method("GetBoreholeCount", {});
  EXPECT_TRUE(unary(channel_to(service->port(), pki().ca.certificate)).ok());
  // A channel that trusts an unrelated CA fails the TLS handshake, which gRPC reports as
  // UNAVAILABLE.
  EXPECT_EQ(unary(channel_to(service->port(), pki().unrelated_ca.certificate)).error_code(),
            grpc::StatusCode::UNAVAILABLE);

  auto other = zud::testing::start_tls_service(pki().other_name);
  other->set_method("GetBoreholeCount", {});
  // A certificate from the right CA but issued for another name fails the same way.
  EXPECT_EQ(unary(channel_to(other->port(), pki().ca.certificate)).error_code(), grpc::StatusCode::UNAVAILABLE);

  // The openssl tool reads the subject alternative names from the certificate file.
  std::string text = zud::testing::run_program({"openssl", "x509", "-in", pki().localhost.certificate, "-noout",
                                                "-ext", "subjectAltName"});
  EXPECT_NE(text.find("DNS:localhost"), std::string::npos) << text;
  EXPECT_NE(text.find("IP Address:127.0.0.1"), std::string::npos) << text;
}

TEST(Certificates, DerAndCrtCopies) {
  zud::testing::TempDir dir;
  zud::testing::CertificateFactory f(dir);
  // Both copies come from the same PEM certificate; openssl, reading the DER one in DER form, must
  // find the same subject.
  std::string der = f.der_copy(pki().ca.certificate, "ca.der");
  std::string crt = f.copy(pki().ca.certificate, "ca.crt");
  EXPECT_EQ(read_file(crt), read_file(pki().ca.certificate));
  std::string der_bytes = read_file(der);
  ASSERT_GT(der_bytes.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(der_bytes[0]), 0x30);  // a DER SEQUENCE, no PEM armour
  EXPECT_EQ(zud::testing::run_program({"openssl", "x509", "-inform", "DER", "-in", der, "-noout", "-subject"}),
            zud::testing::run_program({"openssl", "x509", "-in", crt, "-noout", "-subject"}));
}

TEST(Proxies, TinyproxyTunnelsGrpcAndEnforcesBasicAuthorization) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  service->set_method("GetBoreholeCount", {});
  std::string port = std::to_string(service->port());
  std::string connect = "CONNECT localhost:" + port + " HTTP/1.1\r\nHost: localhost:" + port + "\r\n";

  // The proxy is started allowing CONNECT only to the listed ports.
  auto open = ProxyServer::tinyproxy(std::nullopt, {service->port()});
  grpc::ChannelArguments args;
  args.SetString(GRPC_ARG_HTTP_PROXY, "http://127.0.0.1:" + std::to_string(open.port()));
  EXPECT_TRUE(unary(channel_to(service->port(), pki().ca.certificate, args)).ok());
  // Only 12 bytes are read, enough for the version and the status code.
  EXPECT_EQ(exchange(open.port(), connect + "\r\n", 12), "HTTP/1.0 200");

  zud::testing::UserPassword auth{.user = "tuser", .password = "tpass"};
  auto guarded = ProxyServer::tinyproxy(auth, {service->port()});
  // Without a Proxy-Authorization header the guarded proxy answers 407; with the Basic header it
  // tunnels.
  EXPECT_EQ(exchange(guarded.port(), connect + "\r\n", 12), "HTTP/1.0 407");
  EXPECT_EQ(exchange(guarded.port(), connect + "Proxy-Authorization: " + zud::testing::basic_authorization(auth) +
                                         "\r\n\r\n", 12),
            "HTTP/1.0 200");
  // CONNECT to a port not allowed is refused.
  std::string other = std::to_string(zud::testing::pick_free_port());
  // Only the absence of a 200 is checked.
  EXPECT_NE(exchange(open.port(), "CONNECT localhost:" + other + " HTTP/1.1\r\nHost: localhost:" + other +
                                      "\r\n\r\n", 12),
            "HTTP/1.0 200");
}

TEST(Proxies, SocksDaemonsConnectToTheService) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  zud::testing::UserPassword auth{.user = "suser", .password = "spass"};
  auto plain = ProxyServer::microsocks();
  auto guarded = ProxyServer::microsocks(auth);
  auto dante = ProxyServer::dante();

  // Each successful CONNECT opens one TCP connection to the service; the wrong password opens
  // none.
  EXPECT_EQ(socks5_connect(plain.port(), service->port(), nullptr), 0);
  EXPECT_EQ(socks5_connect(guarded.port(), service->port(), &auth), 0);
  zud::testing::UserPassword wrong{.user = "suser", .password = "nope"};
  EXPECT_NE(socks5_connect(guarded.port(), service->port(), &wrong), 0);
  EXPECT_EQ(socks5_connect(dante.port(), service->port(), nullptr), 0);

  // SOCKS4 with an IPv4 address (Debian's dante does not speak SOCKS4a).
  std::string v4 = std::string("\x04\x01", 2) + port_bytes(service->port()) + std::string("\x7f\x00\x00\x01\x00", 5);
  std::string reply = exchange(dante.port(), v4, 8);
  ASSERT_EQ(reply.size(), 8u);
  // Byte 1 of the 8-byte SOCKS4 reply is 0x5a when the request was granted.
  EXPECT_EQ(static_cast<unsigned char>(reply[1]), 0x5a);

  // The service may count a connection after the proxy has replied, so this waits for four: the
  // plain, guarded and third daemon over SOCKS5 and the third again over SOCKS4.
  zud::testing::eventually([&] { return service->accepted_connections() >= 4; });
  EXPECT_EQ(service->accepted_connections(), 4u);
}

TEST(Proxies, OwnSocks4aProxyResolvesHostNamesAndRecordsRequests) {
  auto service = zud::testing::start_tls_service(pki().localhost);
  zud::testing::Socks4aProxy proxy;
  // An address of the form 0.0.0.x marks a SOCKS4a request, whose host name follows the NUL-ended
  // user id.
  std::string v4a = std::string("\x04\x01", 2) + port_bytes(service->port()) + std::string("\x00\x00\x00\x01", 4) +
                    "me" + std::string("\x00", 1) + "localhost" + std::string("\x00", 1);
  std::string v4 = std::string("\x04\x01", 2) + port_bytes(service->port()) + std::string("\x7f\x00\x00\x01\x00", 5);
  // A freshly picked free port with no listener, so the proxy's connect fails.
  std::string closed = std::string("\x04\x01", 2) + port_bytes(zud::testing::pick_free_port()) +
                       std::string("\x7f\x00\x00\x01\x00", 5);
  EXPECT_EQ(static_cast<unsigned char>(exchange(proxy.port(), v4a, 8).at(1)), 0x5a);
  EXPECT_EQ(static_cast<unsigned char>(exchange(proxy.port(), v4, 8).at(1)), 0x5a);
  // A refused connect gives the rejection code 0x5b instead of 0x5a.
  EXPECT_EQ(static_cast<unsigned char>(exchange(proxy.port(), closed, 8).at(1)), 0x5b);
  auto r = proxy.requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].host, "localhost");
  EXPECT_EQ(r[0].user, "me");
  // The proxy records the address bytes as sent, even when it resolves the host name.
  EXPECT_EQ(r[0].address, "0.0.0.1");
  // A plain SOCKS4 request carries no host name, so the recorded host is empty.
  EXPECT_EQ(r[1].host, "");
  EXPECT_EQ(r[1].address, "127.0.0.1");
  EXPECT_EQ(r[1].port, service->port());
}

TEST(Proxies, StoppedProxyNoLongerListens) {
  auto proxy = ProxyServer::microsocks();
  std::uint16_t port = proxy.port();
  proxy.stop();
  // After stop nothing answers on the port, so the exchange gets no bytes.
  EXPECT_EQ(exchange(port, std::string("\x05\x01\x00", 3), 2), "");
}

TEST(ServiceProcess, ServesAScenarioFilePrintsItsPortAndWritesCalls) {
  zud::testing::ServiceProcess service(pki().localhost, R"({"methods": [
      {"method": "GetBoreholeCount", "messages": [{"raw": "CAc="}]},
      {"method": "*", "code": 5, "message": "missing"}]})");
  const std::string port_line = std::to_string(service.port()) + "\n";
  EXPECT_EQ(service.process().log().substr(0, port_line.size()), port_line);  // standard output: the port first

  auto channel = channel_to(service.port(), pki().ca.certificate);
  EXPECT_TRUE(unary(channel).ok());
  std::string recorded;
  // The process may write its calls after the reply has arrived, so this polls its JSON until the
  // method shows up, for up to 30 seconds.
  zud::testing::eventually(
      [&] { return (recorded = service.calls_json()).find("GetBoreholeCount") != std::string::npos; }, 30s);
  EXPECT_NE(recorded.find("\"path\": \"/zud_adevoded.BoreholeService/GetBoreholeCount\""), std::string::npos)
      << recorded;
  // half_closed records that the client closed its sending side after the single request.
  EXPECT_NE(recorded.find("\"half_closed\": true"), std::string::npos) << recorded;

  // Killed outright, the process drops its connections.
  service.process().kill_now();
  EXPECT_EQ(unary(channel).error_code(), grpc::StatusCode::UNAVAILABLE);
}

TEST(ServiceProcess, RejectsABadScenarioFile) {
  zud::testing::TempDir dir;
  // The scenario's ending value is one the service does not accept, so the process should exit
  // soon after it starts.
  std::string scenario = dir.write("scenario.json", R"({"methods": [{"method": "X", "ending": "SOMETIMES"}]})");
  zud::testing::ChildProcess process({zud::testing::test_service_executable(), "--scenario", scenario},
                                     dir.file("service.log"));
  // Polls for up to 30 seconds, 3000 steps of 10 ms, for the process to exit.
  for (int i = 0; i < 3000 && process.running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process.running());
  // The log must mention the scenario, which points to the bad file as the cause.
  EXPECT_NE(process.log().find("scenario"), std::string::npos) << process.log();
}

}  // namespace
