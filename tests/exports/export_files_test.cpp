// What the exports leave on disk, against the in-process test service over
// TLS: the archive appears under its final name only after a stream that
// ended with OK; every failure leaves an earlier file as it was and no
// temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/service_suite.hpp"
#include "support/test_bytes.hpp"
#include "zud/client/export_file.hpp"
#include "zud_adevoded_api.h"
#include "zud_test_service/test_service.hpp"

namespace {

namespace fs = std::filesystem;
using zud::test::Ending;
using zud::test::MethodScenario;
using zud::testing::ld;
using zud::testing::replies;
using zud::testing::TempDir;

// Third element of each request's parameter array; the same fixed user and group are used for
// every call.
constexpr char kCredentials[] = R"({"kiv_user":"u","kiv_groups":["g"],"web_user":null})";
// Written under the final name before each call, so a test can check that a failed export left it
// byte for byte.
constexpr char kEarlier[] = "an earlier archive";

// A data piece of the LAS and all-data exports (chunk member 3).
std::string data(const std::string& bytes) { return ld(3, bytes); }
// LAS metadata and a missing export (chunk members 1 and 2).
std::string metadata(const std::string& borehole) { return ld(1, ld(1, borehole)); }
std::string missing(const std::string& borehole) { return ld(2, ld(1, borehole)); }

// Names directly in dir as a set, so the comparison ignores order and any leftover temporary file
// shows up as an extra name.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// Exactly one side is filled by run: result when the API returned text, error from last_error when
// it returned null.
struct Outcome {
  std::optional<std::string> result;
  std::string error;
};

class ExportFiles : public zud::testing::ServiceSuite<> {
 protected:
  // Every test needs a client handle; a null handle stops the test and shows why it could not be
  // created.
  void SetUp() override { ASSERT_NE(handle_, nullptr) << zud::testing::last_error(); }

  // api_export_las (or another export) with the directory and the reply.
  static Outcome run(const std::string& dir, MethodScenario reply, const char* method = "ExportLas",
                     char* (*function)(ClientHandle*, const char*) = &api_export_las) {
    // The service will play this scenario for the next call of the named method.
    service_->set_method(method, std::move(reply));
    // Parameters are a JSON array: the target directory, an empty list and the credentials object.
    std::string params = "[" + quoted(dir) + ",[]," + kCredentials + "]";
    Outcome out;
    // A null return means failure, with the reason left for last_error.
    if (char* text = function(handle_, params.c_str())) {
      out.result = zud::testing::take(text);
    } else {
      out.error = zud::testing::last_error();
    }
    return out;
  }

  static std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\0') {
        out += "\\u0000";
        continue;
      }
      out += c;
    }
    return out + "\"";
  }
};

// Copies a scenario and applies one change, so a table row can adjust a single field inline.
MethodScenario with(MethodScenario s, std::function<void(MethodScenario&)> change) {
  change(s);
  return s;
}

// Each row ends the stream badly; the earlier archive must remain with the same content and no
// other name beside it.
TEST_F(ExportFiles, FailuresLeaveTheEarlierFileAndNoTemporaryFile) {
  const std::string big(3 * 1024 * 1024, 'x');
  struct Row {
    const char* name;
    MethodScenario reply;
    std::string error;  // the exact last error, or its start when it ends in "*"
  };
  // replies takes the pieces, then a status code and message mapped to the gRPC codes: 5 gives
  // NotFound, 3 InvalidArgument and 13 Internal. Rows whose message varies end in "*" and pin only
  // the start.
  const std::vector<Row> rows = {
      {"error status at once", replies({}, 5, "gone"), R"({"kind":"NotFound","message":"gone"})"},
      {"error status after the response headers",
       with(replies({}, 3, "bad"), [](auto& s) { s.send_initial_metadata = true; }),
       R"({"kind":"InvalidArgument","message":"bad"})"},
      {"error status after some pieces", replies({data("PK"), metadata("b"), data(big)}, 13, "broken"),
       R"({"kind":"Internal","message":"broken"})"},
      {"stream reset after some pieces",
       with(replies({data("PK"), data(big)}), [](auto& s) { s.ending = Ending::reset_stream; }),
       R"({"kind":"Internal","message":*)"},
      {"connection dropped after some pieces",
       with(replies({data("PK"), data(big)}), [](auto& s) { s.ending = Ending::close_connection; }),
       R"({"kind":"Internal","message":"transport error: *)"},
      {"a message over 4 MiB", replies({data("PK"), zud::test::padding_message(4 * 1024 * 1024 + 1)}),
       R"({"kind":"Internal","message":"Error, decoded message length too large: found 4194305 bytes, the limit is: 4194304 bytes"})"},
      {"a message that cannot be decoded", replies({data("PK"), zud::testing::hex_bytes("1a 05 61 62")}),
       R"({"kind":"Internal","message":"failed to decode Protobuf message: ExportLasResponseChunk.chunk: buffer underflow"})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("borehole-las-export.zip", kEarlier);
    Outcome out = run(dir.path().string(), row.reply);
    EXPECT_FALSE(out.result) << *out.result;
    // A trailing "*" means prefix match: both strings are cut to the expected length minus the
    // star before comparing.
    if (row.error.back() == '*') {
      EXPECT_EQ(out.error.substr(0, row.error.size() - 1), row.error.substr(0, row.error.size() - 1)) << out.error;
    } else {
      EXPECT_EQ(out.error, row.error);
    }
    // A leftover temporary file would appear here as a second name.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"borehole-las-export.zip"});
    EXPECT_EQ(zud::testing::read_file(dir.file("borehole-las-export.zip")), kEarlier);
  }
}

// Each directory is bad in a different way; the call fails with the operating system's message and
// creates nothing, not even the missing directory.
TEST_F(ExportFiles, TheFileIsNeverCreatedWhereItCannotBe) {
  TempDir dir;
  dir.write("plain-file", kEarlier);
  const auto reply = replies({data("PK")});
  struct Row {
    const char* name;
    std::string directory;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"missing directory", dir.file("missing"), "No such file or directory (os error 2)"},
      {"a directory path that is a file", dir.file("plain-file"), "Not a directory (os error 20)"},
      {"a NUL character in the directory", dir.path().string() + std::string(1, '\0') + "x",
       "Invalid argument (os error 22)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome out = run(row.directory, reply);
    EXPECT_FALSE(out.result);
    // Operating-system errors come back as Internal, with the message text as the whole message.
    EXPECT_EQ(out.error, R"({"kind":"Internal","message":")" + row.error + R"("})");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"plain-file"}) << "nothing is created, not even the directory";
    EXPECT_EQ(zud::testing::read_file(dir.file("plain-file")), kEarlier);
  }
}

// The archive must be exactly the data pieces joined in order; other records and empty pieces add
// no bytes, and an earlier file is replaced.
TEST_F(ExportFiles, SuccessPutsExactlyTheDataPiecesUnderTheFinalName) {
  const std::string big(3 * 1024 * 1024 + 7, 'z');
  struct Row {
    const char* name;
    MethodScenario reply;
    std::string content;
  };
  // An empty string is a message with no chunk member, and member 9 is not known, so both are
  // skipped. When one message holds several members the last one counts: "xx"+"ab" gives "ab",
  // "yy"+metadata gives no data, 9+"cd" gives "cd", so the file holds "abcd".
  const std::vector<Row> rows = {
      {"pieces in order, large ones too, replacing an earlier file",
       replies({data("PK\x03\x04"), data(big), data("end")}), "PK\x03\x04" + big + "end"},
      {"metadata only: an empty file", replies({metadata("a"), missing("b")}), ""},
      {"no message at all: an empty file", replies({}), ""},
      {"zero-length pieces and unset chunks are ignored; records between pieces change nothing",
       replies({data(""), data("ab"), "", metadata("a"), data(""), missing("b"), ld(9, "skipped"), data("cd")}), "abcd"},
      {"a message holding several members keeps the last, as the decoder reads it",
       replies({data("xx") + data("ab"), data("yy") + metadata("a"), ld(9, "skipped") + data("cd")}), "abcd"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("borehole-las-export.zip", kEarlier);
    Outcome out = run(dir.path().string(), row.reply);
    ASSERT_TRUE(out.result) << out.error;
    // Only the path_to_zip part is compared, cut at the metadata key, because what follows depends
    // on the metadata pieces.
    EXPECT_EQ(out.result->substr(0, out.result->find(",\"metadata\"")),
              "{\"path_to_zip\":\"" + dir.file("borehole-las-export.zip") + "\"");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"borehole-las-export.zip"});
    EXPECT_EQ(zud::testing::read_file(dir.file("borehole-las-export.zip")), row.content);
  }
}

// Each method writes its own file name into the same directory, and the result JSON escapes the
// quote and backslash in the directory name.
TEST_F(ExportFiles, EachExportWritesItsOwnFileName) {
  TempDir dir;
  fs::create_directory(dir.path() / "q\"\\");
  const std::string sub = dir.file("q\"\\");
  const std::string escaped = dir.path().string() + "/q\\\"\\\\";
  auto out = run(sub, replies({ld(2, "csv")}), "ExportCsv", &api_export_csv);  // data is member 2 here
  ASSERT_TRUE(out.result) << out.error;
  EXPECT_EQ(*out.result, "{\"path_to_zip\":\"" + escaped + "/borehole-csv-export.zip\",\"metadata\":[]}");
  out = run(sub, replies({data("all")}), "ExportAll", &api_export_all);
  ASSERT_TRUE(out.result) << out.error;
  EXPECT_EQ(*out.result,
            "{\"path_to_zip\":\"" + escaped + "/borehole-export.zip\",\"metadata\":[],\"missing_las_exports\":[]}");
  // A trailing slash on the directory is kept, so the reported path has "//" before the file name.
  out = run(sub + "/", replies({data("las")}));
  ASSERT_TRUE(out.result) << out.error;
  EXPECT_EQ(*out.result, "{\"path_to_zip\":\"" + escaped +
                             "//borehole-las-export.zip\",\"metadata\":[],\"missing_las_exports\":[]}");
  EXPECT_EQ(names_in(sub), (std::set<std::string>{"borehole-csv-export.zip", "borehole-export.zip",
                                                  "borehole-las-export.zip"}));
  EXPECT_EQ(zud::testing::read_file(sub + "/borehole-csv-export.zip"), "csv");
  EXPECT_EQ(zud::testing::read_file(sub + "/borehole-export.zip"), "all");
  EXPECT_EQ(zud::testing::read_file(sub + "/borehole-las-export.zip"), "las");
}

// A symlink planted at the final name must be replaced by a regular file while its target stays as
// it was, and the new file's mode follows the umask.
TEST_F(ExportFiles, TheNewFileHasTheUsualPermissionsAndReplacesAPlantedLinkNotItsTarget) {
  TempDir dir;
  const std::string target = dir.write("target", kEarlier);
  fs::create_symlink(target, dir.path() / "borehole-las-export.zip");
  // The umask changes only around the call and is restored at once so other tests keep the usual
  // one; the expected mode is 0666 & ~027 = 0640.
  const mode_t previous = ::umask(027);
  Outcome out = run(dir.path().string(), replies({data("new")}));
  ::umask(previous);
  ASSERT_TRUE(out.result) << out.error;
  const auto final_path = dir.path() / "borehole-las-export.zip";
  EXPECT_FALSE(fs::is_symlink(final_path));
  EXPECT_EQ(zud::testing::read_file(final_path.string()), "new");
  EXPECT_EQ(zud::testing::read_file(target), kEarlier);
  struct stat st {};
  ASSERT_EQ(::stat(final_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A directory at the final name is found where the file is created: after
// the service accepted the request (its own errors come first), before the
// first piece is read.
TEST_F(ExportFiles, AFinalNameThatIsADirectoryFailsOnceTheResponseIsAcceptedAndLeavesNothing) {
  // Each method with its file name, so every export is checked against a directory at its own
  // final name.
  struct Export {
    const char* method;
    char* (*function)(ClientHandle*, const char*);
    const char* file;
  };
  const Export exports[] = {
      {"ExportLas", &api_export_las, "borehole-las-export.zip"},
      {"ExportCsv", &api_export_csv, "borehole-csv-export.zip"},
      {"ExportAll", &api_export_all, "borehole-export.zip"},
  };
  struct Reply {
    const char* name;
    std::function<MethodScenario()> scenario;
    const char* error;
  };
  // The error-status reply must report the service's error rather than the directory problem,
  // showing that the service's answer is checked first.
  const Reply replies_[] = {
      {"streamed archive", [] { return replies({data("PK"), data("more")}); },
       R"j({"kind":"Internal","message":"Is a directory (os error 21)"})j"},
      {"error status at once", [] { return replies({}, 5, "no such borehole"); },
       R"j({"kind":"NotFound","message":"no such borehole"})j"},
  };
  for (const auto& e : exports) {
    for (const auto& reply : replies_) {
      SCOPED_TRACE(std::string(e.method) + ", " + reply.name);
      TempDir dir;
      fs::create_directory(dir.path() / e.file);
      service_->clear_calls();
      Outcome out = run(dir.path().string(), reply.scenario(), e.method, e.function);
      EXPECT_FALSE(out.result);
      EXPECT_EQ(out.error, reply.error);
      // Exactly one call reached the service, so the request was sent before the directory made
      // the export fail.
      EXPECT_EQ(service_->calls().size(), 1u);
      EXPECT_EQ(names_in(dir.path()), std::set<std::string>{e.file});
      // The directory at the final name stays, with nothing written inside it.
      EXPECT_TRUE(fs::is_empty(dir.path() / e.file));
    }
  }

  // A link to a directory is a link: the archive replaces it.
  TempDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  // The link points at a directory, yet it is replaced like any link and the directory it points
  // to stays empty.
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "borehole-las-export.zip");
  Outcome out = run(dir.path().string(), replies({data("PK")}));
  ASSERT_TRUE(out.result) << out.error;
  EXPECT_EQ(zud::testing::read_file(dir.file("borehole-las-export.zip")), "PK");
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

// A write failure: files of this process may not grow beyond 1 MiB.
TEST_F(ExportFiles, AFailedWriteLeavesTheEarlierFile) {
  TempDir dir;
  dir.write("borehole-las-export.zip", kEarlier);
  // The current limit is kept so it can be restored right after the call.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 1024 * 1024;
  // With SIGXFSZ ignored, exceeding the size limit makes the write fail with errno 27 instead of
  // the signal ending the test process.
  auto* previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Two 600 KiB pieces add up to 1200 KiB, more than the 1024 KiB limit, so the second write fails
  // after the first succeeded.
  Outcome out = run(dir.path().string(), replies({data(std::string(600 * 1024, 'a')), data(std::string(600 * 1024, 'b'))}));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(out.result);
  EXPECT_EQ(out.error, R"j({"kind":"Internal","message":"File too large (os error 27)"})j");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"borehole-las-export.zip"});
  EXPECT_EQ(zud::testing::read_file(dir.file("borehole-las-export.zip")), kEarlier);
}

// ExportFile writes to a temporary beside the final name. Dropping it uncommitted removes the
// temporary; commit puts the content under the final name. write and commit report no error with a
// falsy result.
TEST(ExportFile, AnAbandonedFileIsRemovedAndACommittedOneIsNot) {
  TempDir dir;
  const std::string final_path = dir.file("archive.zip");
  std::string temporary;
  {
    auto created = zud::client::ExportFile::create(final_path);
    ASSERT_TRUE(std::holds_alternative<zud::client::ExportFile>(created));
    auto& file = std::get<zud::client::ExportFile>(created);
    temporary = file.temporary_path();
    // The temporary lives in the same directory as the final name.
    EXPECT_EQ(fs::path(temporary).parent_path(), dir.path());
    EXPECT_FALSE(file.write("abc"));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{fs::path(temporary).filename().string()});
  }
  // Leaving the scope destroyed the uncommitted file, and its temporary went with it.
  EXPECT_TRUE(names_in(dir.path()).empty());

  auto created = zud::client::ExportFile::create(final_path);
  auto& file = std::get<zud::client::ExportFile>(created);
  EXPECT_FALSE(file.write("abc"));
  // An empty write is accepted and adds nothing, so the file holds only "abc".
  EXPECT_FALSE(file.write(""));
  // commit consumes the file, so it is called on an rvalue.
  EXPECT_FALSE(std::move(file).commit());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"archive.zip"});
  EXPECT_EQ(zud::testing::read_file(final_path), "abc");
}

}  // namespace
