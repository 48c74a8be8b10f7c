// The ordered request headers of a network request.
#ifndef ENGINE_NET_REQUEST_HEADER_LIST_H_
#define ENGINE_NET_REQUEST_HEADER_LIST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class RequestHeaderList {
 public:
  struct Header {
    std::string name;
    std::string value;
  };

  RequestHeaderList();
  ~RequestHeaderList();
  RequestHeaderList(const RequestHeaderList&);
  RequestHeaderList& operator=(const RequestHeaderList&);

  // Sets a header, replacing the value of one whose name matches in ASCII case
  // (it keeps its place) or appending. False, and the list unchanged, when the
  // name is not a token or the value not a field value.
  bool SetHeader(std::string_view name, std::string_view value);
  std::optional<std::string> GetHeader(std::string_view name) const;

  const std::vector<Header>& headers() const { return headers_; }

 private:
  std::vector<Header> headers_;
};

}  // namespace engine

#endif  // ENGINE_NET_REQUEST_HEADER_LIST_H_
