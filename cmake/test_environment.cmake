# Read by ctest before it runs any test (TEST_INCLUDE_FILES of every test
# folder): tests run without the machine's trust settings; a test that wants
# SSL_CERT_FILE or SSL_CERT_DIR sets them itself. A certificate directory
# inherited from the machine would be read file by file by every client that
# uses the system roots, which takes minutes in the sanitizer build (the leak
# checker records a full stack for each of OpenSSL's many allocations).
unset(ENV{SSL_CERT_FILE})
unset(ENV{SSL_CERT_DIR})
