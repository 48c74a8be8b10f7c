// Network record converters.
#include "common/record_converters/net_converters.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/converters/enum_name_table.h"
#include "common/converters/generic_value_converters.h"
#include "common/record_converters/record_converter_keys.h"
#include "engine/base/values.h"
#include "engine/binding/binding_dictionary.h"

namespace vornelle {

namespace {

// Converts script objects into network-layer records, and request headers back into a script
// object. Option names go through constant tables whose rows hold enum values as int32_t, produced
// by this helper and cast back in ReadNamedOption. Certificates are parsed by a helper that calls
// itself at most once, for the issuer. The header converters write straight into the caller's
// object as they go, so a failure can leave earlier entries behind, while the certificate and
// host-resolution converters assign their output only on success.
template <typename Enum>
constexpr int32_t V(Enum value) {
  return static_cast<int32_t>(value);
}

constexpr EnumNameTable<2> kQueryTypes = {{
    {"A", V(engine::DnsQueryType::kA)},
    {"AAAA", V(engine::DnsQueryType::kAaaa)},
}};
// Stops the build when a row is added out of name order; "A" precedes "AAAA" because a prefix
// sorts first.
static_assert(IsSortedByName(kQueryTypes));
constexpr EnumNameTable<5> kSources = {{
    {"any", V(engine::HostResolverSource::kAny)},
    {"dns", V(engine::HostResolverSource::kDns)},
    {"localOnly", V(engine::HostResolverSource::kLocalOnly)},
    {"mdns", V(engine::HostResolverSource::kMulticastDns)},
    {"system", V(engine::HostResolverSource::kSystem)},
}};
static_assert(IsSortedByName(kSources));
constexpr EnumNameTable<3> kCacheUsages = {{
    {"allowed", V(engine::ResolveCacheUsage::kAllowed)},
    {"disallowed", V(engine::ResolveCacheUsage::kDisallowed)},
    {"staleAllowed", V(engine::ResolveCacheUsage::kStaleAllowed)},
}};
static_assert(IsSortedByName(kCacheUsages));
constexpr EnumNameTable<2> kSecureDnsPolicies = {{
    {"allow", V(engine::SecureDnsPolicy::kAllow)},
    {"disable", V(engine::SecureDnsPolicy::kDisable)},
}};
static_assert(IsSortedByName(kSecureDnsPolicies));

// |out| is left as it is when the option is missing or names no row.
template <typename Enum, size_t N>
void ReadNamedOption(const engine::BindingDictionary& options,
                     std::string_view key,
                     const EnumNameTable<N>& table,
                     Enum* out) {
  // A value that is not a string, or a getter that throws, fails Get() just as a missing key does,
  // so the default stays.
  std::string name;
  if (!options.Get(key, &name))
    return;
  // The row holds a plain int32_t and nothing ties the table to Enum at compile time. Each caller
  // must pass the table built from the same enum as the field it fills.
  if (const EnumNameRow* row = FindEnumName(table, name))
    *out = static_cast<Enum>(row->value);
}

// |read_issuer| is false for the issuer itself: its own issuer would be
// dropped anyway, and not following it keeps a self-referring chain finite.
bool ConvertCertificate(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    bool read_issuer,
    engine::scoped_refptr<engine::X509CertificateChain>* out) {
  // Starts out without an object; ConvertFromScript attaches the script object or fails for values
  // such as a string or null.
  engine::BindingDictionary dictionary(isolate, v8::Local<v8::Object>());
  if (!engine::ConvertFromScript(isolate, value, &dictionary))
    return false;
  std::string data;
  // The result of Get() is not checked here: with "data" missing or not a string, no certificate
  // is parsed and the next check fails the conversion.
  dictionary.Get(keys::kData, &data);
  auto certificates = engine::ParseCertificateList(
      data, engine::X509CertificateChain::kFormatSingleCertificate);
  // Covers both an empty list and a null first entry. |out| has not been touched yet, so the
  // caller's certificate is left as it was.
  if (certificates.empty() || !certificates[0])
    return false;
  engine::scoped_refptr<engine::X509CertificateChain> leaf =
      std::move(certificates[0]);

  v8::Local<v8::Value> issuer_value;
  engine::scoped_refptr<engine::X509CertificateChain> issuer;
  // The order of the conditions matters: with |read_issuer| false the property is not even read.
  // If the issuer fails to convert, control falls through to the leaf alone.
  if (read_issuer && dictionary.Get(keys::kIssuerCert, &issuer_value) &&
      ConvertCertificate(isolate, issuer_value, false, &issuer)) {
    // Passes on just the issuer's own leaf buffer, so {data: leaf, issuerCert: {data: root}}
    // yields the leaf with one intermediate.
    auto chain = engine::X509CertificateChain::CreateFromBuffers(
        leaf->leaf(), {issuer->leaf()});
    // Unlike an issuer that does not convert, a chain that cannot be built fails the whole
    // conversion.
    if (!chain)
      return false;
    *out = std::move(chain);
    return true;
  }
  *out = std::move(leaf);
  return true;
}

// Turns one value into one header line. ToString follows script rules, so 2 becomes "2" and null
// becomes "null"; for an object it may run script that throws, which the TryCatch in
// ScriptValueToResponseHeaders catches. AddHeader has the last word on whether name and value are
// valid.
bool AddResponseHeader(v8::Local<v8::Context> context,
                       const std::string& name,
                       v8::Local<v8::Value> value,
                       engine::ResponseHeaderBlock* out) {
  v8::Local<v8::String> text;
  if (!value->ToString(context).ToLocal(&text))
    return false;
  std::string utf8;
  if (!engine::ConvertFromScript(context->GetIsolate(), text, &utf8))
    return false;
  return out->AddHeader(name, utf8);
}

}  // namespace

bool ScriptValueToCertificate(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    engine::scoped_refptr<engine::X509CertificateChain>* out) {
  return ConvertCertificate(isolate, value, true, out);
}

bool ScriptValueToResponseHeaders(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  engine::ResponseHeaderBlock* out) {
  // The cast below requires an object, and a string such as 'a: 1' must be refused rather than
  // read character by character.
  if (!value->IsObject())
    return false;
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Getters and proxy traps may throw; the caller reports its own error.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Array> names;
  // Reads own properties only, so inherited ones add no headers. Index-like keys such as 1 would
  // otherwise arrive as numbers; kConvertToString makes them strings that can be read as names.
  if (!object
           ->GetOwnPropertyNames(context,
                                 static_cast<v8::PropertyFilter>(
                                     v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                                 v8::KeyConversionMode::kConvertToString)
           .ToLocal(&names)) {
    return false;
  }
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> key;
    v8::Local<v8::Value> header;
    std::string name;
    // The three reads run in order and stop at the first failure; the last one may run a getter,
    // whose exception leaves an empty result.
    if (!names->Get(context, i).ToLocal(&key) ||
        !engine::ConvertFromScript(isolate, key, &name) ||
        !object->Get(context, key).ToLocal(&header)) {
      return false;
    }
    // A single value gives one line. An array gives one line per element, so an empty array adds
    // none.
    if (!header->IsArray()) {
      if (!AddResponseHeader(context, name, header, out))
        return false;
      continue;
    }
    v8::Local<v8::Array> values = header.As<v8::Array>();
    // The length is read again on every pass because reading or stringifying an element can run
    // script that resizes the array.
    for (uint32_t j = 0; j < values->Length(); ++j) {
      v8::Local<v8::Value> element;
      if (!values->Get(context, j).ToLocal(&element) ||
          !AddResponseHeader(context, name, element, out)) {
        return false;
      }
    }
  }
  return true;
}

v8::Local<v8::Value> RequestHeadersToScriptValue(
    v8::Isolate* isolate,
    const engine::RequestHeaderList& headers) {
  auto dictionary = engine::BindingDictionary::CreateEmpty(isolate);
  for (const auto& header : headers.headers())
    dictionary.Set(header.name, header.value);
  return dictionary.GetHandle();
}

bool ScriptValueToRequestHeaders(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 engine::RequestHeaderList* out) {
  engine::GenericValue::Dict dict;
  if (!ScriptValueToDict(isolate, value, &dict))
    return false;
  for (auto [name, entry] : dict) {
    // Unlike response headers, values are not stringified: {y: 1, w: null} sets nothing and is
    // still a success.
    if (!entry.is_string())
      continue;
    // Replaces a header whose name differs just in case, so setting "x" over an existing "X"
    // leaves one header.
    if (!out->SetHeader(name, entry.GetString()))
      return false;
  }
  return true;
}

bool ScriptValueToHostResolveParameters(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    std::unique_ptr<engine::HostResolveParameters>* out) {
  engine::BindingDictionary options(isolate, v8::Local<v8::Object>());
  if (!engine::ConvertFromScript(isolate, value, &options))
    return false;
  // Holds the engine's defaults until an option overrides them, and reaches |out| only once all
  // four options have been read.
  auto parameters = std::make_unique<engine::HostResolveParameters>();
  ReadNamedOption(options, keys::kQueryType, kQueryTypes,
                  &parameters->dns_query_type);
  ReadNamedOption(options, keys::kSource, kSources, &parameters->source);
  ReadNamedOption(options, keys::kCacheUsage, kCacheUsages,
                  &parameters->cache_usage);
  ReadNamedOption(options, keys::kSecureDnsPolicy, kSecureDnsPolicies,
                  &parameters->secure_dns_policy);
  *out = std::move(parameters);
  return true;
}

}  // namespace vornelle
