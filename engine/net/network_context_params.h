// The parameters a network context is created with, and those of each URL
// loader factory made from it. Value types; any thread.
#ifndef ENGINE_NET_NETWORK_CONTEXT_PARAMS_H_
#define ENGINE_NET_NETWORK_CONTEXT_PARAMS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/native_path.h"

namespace engine {

// Which proxy a context's requests go through.
struct ProxySettings {
  enum class Mode : int32_t {
    kDirect = 0,
    // |servers| in curl's proxy form ("host:port", "http://host:port",
    // "socks5://host:port"), one for every scheme.
    kFixedServers = 1,
    kMaxValue = kFixedServers,
  };
  Mode mode = Mode::kDirect;
  std::string servers;
  // Hosts reached directly ("example.com" matches it and its subdomains,
  // "127.0.0.1"); "<local>" stands for host names without a dot.
  std::vector<std::string> bypass_list;

  bool operator==(const ProxySettings&) const = default;
};

struct NetworkContextParamsRecord {
  NetworkContextParamsRecord();
  ~NetworkContextParamsRecord();
  NetworkContextParamsRecord(const NetworkContextParamsRecord&);
  NetworkContextParamsRecord& operator=(const NetworkContextParamsRecord&);

  // Sent when a request sets none; empty sends none.
  std::string user_agent;
  std::string accept_language;
  // The partition's directory; unused when in memory.
  NativePath path;
  bool in_memory = true;
  ProxySettings proxy;
  // Schemes other than http and https a redirect may lead to (lower case).
  // Any other target fails the request with ERR_UNSAFE_REDIRECT.
  std::vector<std::string> extra_redirect_schemes;
};

struct LoaderFactoryParams {
  // 0 for the browser's own requests; otherwise the child process's id.
  int32_t process_id = 0;
  // A trusted factory's requests may set the site for cookies themselves.
  bool is_trusted = false;
};

}  // namespace engine

#endif  // ENGINE_NET_NETWORK_CONTEXT_PARAMS_H_
