// The options of one host-resolution request.
#ifndef ENGINE_NET_HOST_RESOLVE_PARAMETERS_H_
#define ENGINE_NET_HOST_RESOLVE_PARAMETERS_H_

#include <cstdint>

namespace engine {

// The record type asked for; kUnspecified lets the resolver choose.
enum class DnsQueryType : uint8_t {
  kUnspecified = 0,
  kA = 1,
  kAaaa = 2,
};

// Where the answer may come from.
enum class HostResolverSource : int32_t {
  kAny = 0,
  kSystem = 1,
  kDns = 2,
  kMulticastDns = 3,
  kLocalOnly = 4,
};

enum class ResolveCacheUsage : int32_t {
  kAllowed = 0,
  kStaleAllowed = 1,
  kDisallowed = 2,
};

enum class SecureDnsPolicy : int32_t {
  kAllow = 0,
  kDisable = 1,
};

struct HostResolveParameters {
  DnsQueryType dns_query_type = DnsQueryType::kUnspecified;
  HostResolverSource source = HostResolverSource::kAny;
  ResolveCacheUsage cache_usage = ResolveCacheUsage::kAllowed;
  SecureDnsPolicy secure_dns_policy = SecureDnsPolicy::kAllow;
};

}  // namespace engine

#endif  // ENGINE_NET_HOST_RESOLVE_PARAMETERS_H_
