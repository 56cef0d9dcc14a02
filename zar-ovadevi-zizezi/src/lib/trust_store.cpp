#include "trust_store.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "regular_file.hpp"

namespace zar_ovadevi_zizezi::detail {

namespace {

Report transport_error(std::string cause) { return Report("transport error").with_cause(std::move(cause)); }

std::string openssl_error_text() {
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return "unknown TLS error";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

std::size_t store_size(SSL_CTX* ctx) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  return static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store)));
}

// Never asks for a pass phrase: without a callback OpenSSL would prompt on
// the terminal or read standard input for an encrypted block. An empty one is
// used instead, as OpenSSL's own file loader does, so such a block fails to
// decrypt like any damaged block.
int no_pass_phrase(char*, int, int, void*) { return 0; }

constexpr std::string_view kBeginMarker = "-----BEGIN ";

// PEM text is a run of blocks, each from a line that begins with
// "-----BEGIN " to a line that begins with "-----END " (RFC 7468); markers
// anywhere else in a line are content. Lines between blocks are ignored.
// Calls `visit` with each block, from its BEGIN line to the end of its END
// line, until it returns false. A block left open, by a BEGIN line inside it
// or by the end of the text, is visited up to there: it does not parse. As
// OpenSSL's reader does, a UTF-8 byte order mark is passed over at the start
// of the text and of the line after a block.
template <class Visit>
void for_each_pem_block(std::string_view text, Visit visit) {
  constexpr std::string_view end_marker = "-----END ", bom = "\xEF\xBB\xBF";
  constexpr std::size_t none = std::string_view::npos;
  std::size_t open = none;  // where the open block's BEGIN line starts
  bool after_block = true;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    if (after_block && text.substr(start, next - start).starts_with(bom)) start += bom.size();
    const std::string_view line = text.substr(start, next - start);
    after_block = false;
    if (line.starts_with(kBeginMarker)) {
      if (open != none && !visit(text.substr(open, start - open))) return;
      open = start;
    } else if (line.starts_with(end_marker) && open != none) {
      if (!visit(text.substr(open, next - open))) return;
      open = none;
      after_block = true;
    }
    start = next;
  }
  if (open != none) visit(text.substr(open));
}

// The label of a block's BEGIN line, "-----BEGIN LABEL-----" with trailing
// white space ignored, as OpenSSL reads it; empty for a line of another form.
std::string_view begin_label(std::string_view block) {
  constexpr std::string_view dashes = "-----";
  std::string_view line = block.substr(0, block.find('\n'));
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  if (line.size() < kBeginMarker.size() + dashes.size() || !line.ends_with(dashes)) return {};
  return line.substr(kBeginMarker.size(), line.size() - kBeginMarker.size() - dashes.size());
}

// "TRUSTED CERTIFICATE" carries trust data after the certificate;
// "CERTIFICATE" and the older "X509 CERTIFICATE" a plain certificate.
bool is_certificate_label(std::string_view label) {
  return label == PEM_STRING_X509_TRUSTED || label == PEM_STRING_X509 || label == PEM_STRING_X509_OLD;
}

// The certificate of a block with a certificate label, read as OpenSSL's file
// loader reads it (a plain certificate ignores bytes after it). Null when the
// block does not parse; OpenSSL's error queue then says why.
X509* read_block_certificate(std::string_view block, bool trusted) {
  if (block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  if (bio == nullptr) return nullptr;
  char* label = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  X509* cert = nullptr;
  EVP_CIPHER_INFO cipher;
  if (PEM_read_bio(bio, &label, &header, &data, &length) == 1 && PEM_get_EVP_CIPHER_INFO(header, &cipher) == 1 &&
      PEM_do_header(&cipher, data, &length, no_pass_phrase, nullptr) == 1) {
    const unsigned char* der = data;
    cert = trusted ? d2i_X509_AUX(nullptr, &der, length) : d2i_X509(nullptr, &der, length);
  }
  OPENSSL_free(label);
  OPENSSL_free(header);
  OPENSSL_free(data);
  BIO_free(bio);
  return cert;
}

// Adds the certificate of every block of the PEM text to the store, each
// block read on its own by its label; a block of another label (a key) adds
// nothing. A certificate block that does not parse is skipped, or, when
// `strict`, ends the reading with an error text.
std::optional<std::string> add_pem_certificates(X509_STORE* store, std::string_view pem, bool strict) {
  std::optional<std::string> error;
  for_each_pem_block(pem, [&](std::string_view block) {
    const std::string_view label = begin_label(block);
    if (!is_certificate_label(label)) return true;
    X509* cert = read_block_certificate(block, label == PEM_STRING_X509_TRUSTED);
    if (cert == nullptr) {
      if (strict) error = "invalid certificate: " + openssl_error_text();
      ERR_clear_error();
      return !strict;
    }
    X509_STORE_add_cert(store, cert);  // a duplicate is not an error
    X509_free(cert);
    return true;
  });
  ERR_clear_error();
  return error;
}

// Adds the certificates of a PEM file; one that is no regular file adds none.
void add_file_certificates(X509_STORE* store, const std::string& path) {
  std::string error;
  if (auto content = read_regular_file(path, error)) add_pem_certificates(store, *content, /*strict=*/false);
}

// Calls `visit` with each directory of a ':'-separated list that can be opened.
template <class Visit>
void for_each_directory(const std::string& list, Visit visit) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    const bool go_on = visit(dir, d);
    closedir(d);
    if (!go_on) return;
  }
}

// True when some directory of the list holds a hashed certificate link
// ("xxxxxxxx.N"), the names OpenSSL looks up.
bool directory_has_hashed_certificates(const std::string& list) {
  bool found = false;
  for_each_directory(list, [&](const std::string&, DIR* d) {
    while (dirent* e = readdir(d)) {
      std::string_view name(e->d_name);
      if (name.size() >= 10 && name[8] == '.' &&
          name.substr(0, 8).find_first_not_of("0123456789abcdef") == std::string_view::npos &&
          name.substr(9).find_first_not_of("0123456789") == std::string_view::npos) {
        found = true;
        return false;
      }
    }
    return true;
  });
  return found;
}

// Adds the certificates of every regular file in the ':'-separated
// directories, whatever the files are called (OpenSSL's own lookup would only
// find hash-named links). Files that are no PEM certificates are skipped.
void add_directory_certificates(X509_STORE* store, const std::string& list) {
  for_each_directory(list, [&](const std::string& dir, DIR* d) {
    while (dirent* e = readdir(d)) {
      const std::string_view name(e->d_name);
      if (name != "." && name != "..") add_file_certificates(store, dir + "/" + e->d_name);
    }
    return true;
  });
}

}  // namespace

Outcome<std::shared_ptr<asio::ssl::context>> make_tls_context(const std::optional<std::string>& pem) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  ctx->set_verify_mode(asio::ssl::verify_peer);
  ERR_clear_error();
  if (pem) {
    if (auto error = add_pem_certificates(SSL_CTX_get_cert_store(native), *pem, /*strict=*/true))
      return transport_error(*error);
    return ctx;
  }
  const char* file_env = std::getenv(X509_get_default_cert_file_env());
  const char* dir_env = std::getenv(X509_get_default_cert_dir_env());
  std::string file, dir;
  if (file_env != nullptr || dir_env != nullptr) {
    if (file_env != nullptr) file = file_env;
    if (dir_env != nullptr) dir = dir_env;
  } else {
    file = X509_get_default_cert_file();
    dir = X509_get_default_cert_dir();
  }
  if (!file.empty()) add_file_certificates(SSL_CTX_get_cert_store(native), file);
  bool by_hash = false;
  if (dir_env != nullptr) {
    add_directory_certificates(SSL_CTX_get_cert_store(native), dir);
  } else if (!dir.empty() && directory_has_hashed_certificates(dir)) {
    // OpenSSL's own directory: hash-named links, looked up when needed.
    SSL_CTX_load_verify_dir(native, dir.c_str());
    by_hash = true;
  }
  ERR_clear_error();
  if (store_size(native) == 0 && !by_hash) return transport_error("no root certificates found in the system");
  return ctx;
}

}  // namespace zar_ovadevi_zizezi::detail
