// The JSON forms of scenarios and recordings, and the service .proto read at run time
// for messages written as JSON or text.
#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/json_util.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "scenario.pb.h"
#include "zud_test_service/test_service.hpp"

#ifndef ZUD_ORACLE_PROTO
#define ZUD_ORACLE_PROTO ""
#endif

namespace zud::test {
namespace {

namespace pb = google::protobuf;

constexpr const char* kServiceName = "zud_adevoded.BoreholeService";

class CollectErrors : public pb::compiler::MultiFileErrorCollector {
 public:
  // Appends one line per error, adding one to the line and column so the text counts from 1; all
  // errors of an import end up in the exception text.
  void AddError(const std::string& file, int line, int column, const std::string& message) override {
    text += file + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message + "\n";
  }
  std::string text;
};

// The service description read from a .proto file.
class Oracle {
 public:
  // The .proto's own directory and /usr/include are both mapped at the root, so imports resolve
  // against either, and the file is imported by its bare name. Throws ServiceError when the import
  // fails or the service is absent.
  explicit Oracle(const std::string& path) {
    std::filesystem::path p(path);
    tree_.MapPath("", p.parent_path().string());
    tree_.MapPath("", "/usr/include");
    importer_ = std::make_unique<pb::compiler::Importer>(&tree_, &errors_);
    const pb::FileDescriptor* file = importer_->Import(p.filename().string());
    if (!file) throw ServiceError("cannot read " + path + ": " + errors_.text);
    service_ = importer_->pool()->FindServiceByName(kServiceName);
    if (!service_) throw ServiceError(path + " defines no service " + kServiceName);
  }

  // Uses the part after the last slash, so "/zud_adevoded.BoreholeService/Foo" and "Foo" both look
  // up Foo. The service part of a path is not compared, and an unknown method gives null.
  const pb::MethodDescriptor* method(const std::string& name_or_path) const {
    auto slash = name_or_path.rfind('/');
    std::string name = slash == std::string::npos ? name_or_path : name_or_path.substr(slash + 1);
    return service_->FindMethodByName(name);
  }

  std::unique_ptr<pb::Message> make(const pb::Descriptor* type) {
    // The prototype belongs to the factory, so messages made here depend on this Oracle staying
    // alive, which the process-wide cache ensures.
    return std::unique_ptr<pb::Message>(factory_.GetPrototype(type)->New());
  }

 private:
  pb::compiler::DiskSourceTree tree_;
  CollectErrors errors_;
  std::unique_ptr<pb::compiler::Importer> importer_;
  const pb::ServiceDescriptor* service_ = nullptr;
  pb::DynamicMessageFactory factory_;
};

// Held around every cache lookup and every use of an Oracle, since calls can come from several
// threads.
std::mutex oracle_mutex;

// Oracles are kept for the life of the process: the descriptors they hand out must stay valid.
Oracle& oracle_for(const std::string& proto_file) {
  static std::map<std::string, std::unique_ptr<Oracle>> cache;
  // An empty argument falls back to the build-time path; when that is empty too, the call throws.
  std::string path = proto_file.empty() ? std::string(ZUD_ORACLE_PROTO) : proto_file;
  if (path.empty()) throw ServiceError("no service .proto is known");
  // If the constructor throws, the slot stays null, so the next request for the same path reads
  // the file again.
  auto& slot = cache[path];
  if (!slot) slot = std::make_unique<Oracle>(path);
  return *slot;
}

Metadata to_metadata(const pb::RepeatedPtrField<zud_test::Header>& headers) {
  Metadata out;
  for (const auto& h : headers) out.emplace_back(h.key(), h.value());
  return out;
}

// Turns one reply entry into wire bytes. Raw bytes pass through and padding builds a message of
// the given size. JSON or text is parsed as the method's output type and serialized, and an unset
// body gives an empty message.
std::string encode_reply(const zud_test::MethodScenario& m, const zud_test::ReplyMessage& r,
                         const std::string& proto_file) {
  switch (r.body_case()) {
    case zud_test::ReplyMessage::kRaw:
      return r.raw();
    case zud_test::ReplyMessage::kPadding:
      return padding_message(r.padding());
    case zud_test::ReplyMessage::kJson:
    case zud_test::ReplyMessage::kText: {
      std::lock_guard lock(oracle_mutex);
      Oracle& oracle = oracle_for(proto_file);
      const pb::MethodDescriptor* method = oracle.method(m.method());
      if (!method) throw ServiceError("method " + m.method() + " is not in " + kServiceName);
      auto msg = oracle.make(method->output_type());
      if (r.body_case() == zud_test::ReplyMessage::kJson) {
        // The JSON body is held as a message of the scenario schema, so it is printed back to JSON
        // text and then parsed against the output type read from the .proto at run time.
        std::string json;
        (void)pb::util::MessageToJsonString(r.json(), &json);
        auto st = pb::util::JsonStringToMessage(json, msg.get());
        if (!st.ok())
          throw ServiceError("a message of " + m.method() + " is no " + method->output_type()->full_name() + ": " +
                             st.ToString());
      } else if (!pb::TextFormat::ParseFromString(r.text(), msg.get())) {
        throw ServiceError("a message of " + m.method() + " is no " + method->output_type()->full_name() +
                           " in text format");
      }
      return msg->SerializeAsString();
    }
    case zud_test::ReplyMessage::BODY_NOT_SET:
      return {};
  }
  return {};
}

}  // namespace

// A method named more than once keeps its first entry in methods and appends each later entry to
// then, in file order. "*" sets the fallback, and the last such entry wins.
Scenario parse_scenario_json(const std::string& json, const std::string& proto_file) {
  zud_test::Scenario file;
  auto st = pb::util::JsonStringToMessage(json, &file);
  if (!st.ok()) throw ServiceError("scenario: " + st.ToString());
  Scenario out;
  for (const auto& m : file.methods()) {
    if (m.method().empty()) throw ServiceError("scenario: a method entry has no method");
    MethodScenario sc;
    sc.initial_metadata = to_metadata(m.initial_metadata());
    sc.send_initial_metadata = m.send_initial_metadata();
    for (const auto& r : m.messages()) {
      ReplyMessage reply{encode_reply(m, r, proto_file), std::chrono::milliseconds(r.delay_ms())};
      // A repeat of n yields n copies: with repeat 3 the loop adds two copies and the moved one
      // makes three, while repeat 0 or 1 yields one.
      for (std::uint32_t i = 1; i < r.repeat(); ++i) sc.messages.push_back(reply);
      sc.messages.push_back(std::move(reply));
    }
    sc.finish_delay = std::chrono::milliseconds(m.finish_delay_ms());
    // The numeric value is carried over as it is, so the schema's ending values must match
    // Ending's.
    sc.ending = static_cast<Ending>(m.ending());
    sc.code = m.code();
    sc.message = m.message();
    sc.trailing_metadata = to_metadata(m.trailing_metadata());
    sc.compress = m.compress();
    if (m.method() == "*")
      out.fallback = std::move(sc);
    else if (out.methods.count(m.method()) != 0)
      out.then[m.method()].push_back(std::move(sc));
    else
      out.methods[m.method()] = std::move(sc);
  }
  return out;
}

// Encodes a request given as JSON into the input type of the named method; an unknown method, or
// JSON that does not fit, throws ServiceError.
std::string encode_request_json(const std::string& method, const std::string& json, const std::string& proto_file) {
  std::lock_guard lock(oracle_mutex);
  Oracle& oracle = oracle_for(proto_file);
  const pb::MethodDescriptor* descriptor = oracle.method(method);
  if (!descriptor) throw ServiceError("method " + method + " is not in " + kServiceName);
  auto msg = oracle.make(descriptor->input_type());
  auto st = pb::util::JsonStringToMessage(json, msg.get());
  if (!st.ok()) throw ServiceError("no " + descriptor->input_type()->full_name() + ": " + st.ToString());
  return msg->SerializeAsString();
}

// Each message is always kept as bytes. A decoded form is added only when the .proto is readable,
// the path names a known method and the bytes parse, so decoded can hold fewer entries than
// messages and need not line up with them by index.
std::string recorded_calls_json(const std::vector<RecordedCall>& calls, const std::string& proto_file) {
  zud_test::RecordedCalls out;
  std::lock_guard lock(oracle_mutex);
  Oracle* oracle = nullptr;
  try {
    oracle = &oracle_for(proto_file);
  } catch (const ServiceError&) {
    // Without the .proto the messages are given as bytes only.
  }
  for (const auto& c : calls) {
    auto* rc = out.add_calls();
    rc->set_path(c.path);
    rc->set_authority(c.authority);
    for (const auto& [k, v] : c.metadata) {
      auto* h = rc->add_metadata();
      h->set_key(k);
      h->set_value(v);
    }
    const pb::MethodDescriptor* method = oracle ? oracle->method(c.path) : nullptr;
    for (const auto& m : c.messages) {
      rc->add_messages(m);
      if (!method) continue;
      auto msg = oracle->make(method->input_type());
      std::string json;
      pb::util::JsonPrintOptions opts;
      opts.preserve_proto_field_names = true;
      if (msg->ParseFromString(m) && pb::util::MessageToJsonString(*msg, &json, opts).ok())
        (void)pb::util::JsonStringToMessage(json, rc->add_decoded());
    }
    rc->set_half_closed(c.half_closed);
    rc->set_has_deadline(c.has_deadline);
    rc->set_peer(c.peer);
  }
  std::string json;
  pb::util::JsonPrintOptions opts;
  opts.preserve_proto_field_names = true;
  opts.add_whitespace = true;
  (void)pb::util::MessageToJsonString(out, &json, opts);
  return json;
}

}  // namespace zud::test
