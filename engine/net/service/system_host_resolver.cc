// The system's resolver behind HostResolver: getaddrinfo on the pool.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <utility>

#include "engine/base/bind.h"
#include "engine/base/thread_pool.h"
#include "engine/net/net_errors.h"
#include "engine/net/service/network_delegates.h"

namespace engine {

namespace {

// Resolves host names with the blocking getaddrinfo call, on pool threads that may block.
// Resolve() posts ResolveBlocking(), and the reply unpacks its Answer into the caller's callback
// as an error code and a list of addresses in text form.
struct Answer {
  int error = kNetOk;
  std::vector<std::string> addresses;
};

Answer ResolveBlocking(const std::string& host, DnsQueryType type) {
  addrinfo hints{};
  hints.ai_family = type == DnsQueryType::kA      ? AF_INET
                    : type == DnsQueryType::kAaaa ? AF_INET6
                                                  : AF_UNSPEC;
  // Without a socket type getaddrinfo can list the same address once per type, which would put
  // duplicates in the answer.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  Answer answer;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
    answer.error = kNetErrorNameNotResolved;
    return answer;
  }
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (entry->ai_family == AF_INET)
      address = &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr;
    else if (entry->ai_family == AF_INET6)
      address = &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr;
    // Entries of another family leave |address| null and are skipped, as are those that cannot be
    // turned into text.
    if (address && inet_ntop(entry->ai_family, address, text, sizeof(text)))
      answer.addresses.emplace_back(text);
  }
  freeaddrinfo(list);
  // A lookup can succeed and still give no usable entry; the caller then gets an error, not kNetOk
  // with an empty list.
  if (answer.addresses.empty())
    answer.error = kNetErrorNameNotResolved;
  return answer;
}

class SystemHostResolver : public HostResolver {
 public:
  // Of |parameters| only the query type is used.
  void Resolve(const std::string& host,
               const HostResolveParameters& parameters,
               ResolveCallback done) override {
    bool posted = ThreadPool::PostTaskAndReplyWithResult(
        FROM_HERE, {MayBlock()},
        BindOnce(&ResolveBlocking, host, parameters.dns_query_type),
        BindOnce(
            [](ResolveCallback done, Answer answer) {
              std::move(done).Run(answer.error, std::move(answer.addresses));
            },
            std::move(done)));
    (void)posted;  // a pool that is shutting down drops |done|: no answer
  }
};

}  // namespace

std::unique_ptr<HostResolver> CreateSystemHostResolver() {
  return std::make_unique<SystemHostResolver>();
}

}  // namespace engine
