// Parsed HTTP response headers: the lines of a response in order of arrival.
#ifndef ENGINE_NET_RESPONSE_HEADER_BLOCK_H_
#define ENGINE_NET_RESPONSE_HEADER_BLOCK_H_

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ResponseHeaderBlock {
 public:
  struct Line {
    std::string name;
    std::string value;
  };

  ResponseHeaderBlock();
  ~ResponseHeaderBlock();
  ResponseHeaderBlock(const ResponseHeaderBlock&);
  ResponseHeaderBlock& operator=(const ResponseHeaderBlock&);

  // Appends "name: value"; lines with the same name stay. False, and nothing
  // added, when the name is not a token or the value not a field value.
  bool AddHeader(std::string_view name, std::string_view value);

  const std::vector<Line>& lines() const { return lines_; }

 private:
  std::vector<Line> lines_;
};

}  // namespace engine

#endif  // ENGINE_NET_RESPONSE_HEADER_BLOCK_H_
