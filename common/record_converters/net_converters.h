// Certificates, request and response headers and host-resolution options
// between script and the network layer. Used on the isolate's thread inside a
// handle scope; nothing here throws into script.
#ifndef VORNELLE_COMMON_RECORD_CONVERTERS_NET_CONVERTERS_H_
#define VORNELLE_COMMON_RECORD_CONVERTERS_NET_CONVERTERS_H_

#include <memory>

#include "engine/base/ref_counted.h"
#include "engine/net/host_resolve_parameters.h"
#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"
#include "engine/net/x509_certificate_chain.h"
#include "v8.h"

namespace vornelle {

// {data: DER or PEM text, issuerCert?: {data}}. Fails when "data" is not one
// certificate. An issuer that converts becomes the one intermediate; one that
// does not is ignored. Only the first level of "issuerCert" is read (an
// issuer's own issuer would not be carried over), so a chain that refers back
// to itself ends there.
bool ScriptValueToCertificate(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    engine::scoped_refptr<engine::X509CertificateChain>* out);

// {name: value | [value, ...]}: one line per value (its script string form),
// in property order. Fails at the first property or value that throws when
// read, or whose name or value is not a valid header; lines added before stay.
bool ScriptValueToResponseHeaders(v8::Isolate* isolate,
                                  v8::Local<v8::Value> value,
                                  engine::ResponseHeaderBlock* out);

// {name: value} in list order.
v8::Local<v8::Value> RequestHeadersToScriptValue(
    v8::Isolate* isolate,
    const engine::RequestHeaderList& headers);
// Sets every string-valued entry of the dictionary, in key order; entries of
// other types are skipped. Fails when the value is no dictionary or an entry
// is not a valid header; headers set before stay.
bool ScriptValueToRequestHeaders(v8::Isolate* isolate,
                                 v8::Local<v8::Value> value,
                                 engine::RequestHeaderList* out);

// {queryType: "A" | "AAAA", source: "any" | "system" | "dns" | "mdns" |
// "localOnly", cacheUsage: "allowed" | "staleAllowed" | "disallowed",
// secureDnsPolicy: "allow" | "disable"}, names matched exactly. A fresh record
// with the engine's defaults replaces |out|; a key that is absent or names no
// row keeps its default. Fails, |out| unchanged, for a non-object.
bool ScriptValueToHostResolveParameters(
    v8::Isolate* isolate,
    v8::Local<v8::Value> value,
    std::unique_ptr<engine::HostResolveParameters>* out);

}  // namespace vornelle

#endif  // VORNELLE_COMMON_RECORD_CONVERTERS_NET_CONVERTERS_H_
