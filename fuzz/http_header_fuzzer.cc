// Fuzzes the header name and value checks and the two header containers with
// arbitrary (name, value) pairs. The input is a sequence of entries, each a
// length byte and that many name bytes, then a length byte and that many
// value bytes (cut short at the input's end).
//
// The checks must agree with the grammar written out here, the containers must
// take exactly what the checks accept, and every accepted header written as
// "name: value\r\n" must read back as one line with the same name and value
// (nothing accepted can split a message).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/check.h"
#include "engine/net/http_token.h"
#include "engine/net/request_header_list.h"
#include "engine/net/response_header_block.h"

namespace {

bool IsTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9'))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

bool IsToken(std::string_view name) {
  for (unsigned char c : name) {
    if (!IsTokenChar(c))
      return false;
  }
  return !name.empty();
}

// Visible bytes, space, tab and bytes of 0x80 and above.
bool IsFieldValue(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t' || c >= 0x80 || (c >= 0x20 && c < 0x7F))
      continue;
    return false;
  }
  return true;
}

std::string FlipAsciiCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view TakeCounted(std::string_view* input) {
  if (input->empty())
    return {};
  size_t count = static_cast<unsigned char>(input->front());
  input->remove_prefix(1);
  std::string_view piece = input->substr(0, count);
  input->remove_prefix(piece.size());
  return piece;
}

struct Line {
  std::string name;
  std::string value;
};

// Reads "name: value" lines back from a block written by WriteBlock.
std::vector<Line> ReadBlock(std::string_view block) {
  std::vector<Line> lines;
  while (!block.empty()) {
    size_t end = block.find("\r\n");
    CHECK_NE(end, std::string_view::npos) << "block without a final line end";
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end + 2);
    size_t colon = line.find(':');
    CHECK_NE(colon, std::string_view::npos) << "line without a colon";
    CHECK_EQ(line.substr(colon, 2), ": ");
    lines.push_back({std::string(line.substr(0, colon)),
                     std::string(line.substr(colon + 2))});
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input =
      size ? std::string_view(reinterpret_cast<const char*>(data), size)
           : std::string_view();
  engine::RequestHeaderList request;
  engine::ResponseHeaderBlock response;
  while (!input.empty()) {
    std::string_view name = TakeCounted(&input);
    std::string_view value = TakeCounted(&input);
    bool name_ok = engine::IsValidHeaderName(name);
    bool value_ok = engine::IsValidHeaderValue(value);
    CHECK_EQ(name_ok, IsToken(name));
    CHECK_EQ(value_ok, IsFieldValue(value));

    size_t request_count = request.headers().size();
    size_t response_count = response.lines().size();
    bool set = request.SetHeader(name, value);
    CHECK_EQ(set, name_ok && value_ok);
    CHECK_EQ(response.AddHeader(name, value), name_ok && value_ok);
    if (!set) {
      CHECK_EQ(request.headers().size(), request_count);
      CHECK_EQ(response.lines().size(), response_count);
      continue;
    }
    CHECK_EQ(response.lines().size(), response_count + 1);
    CHECK_EQ(response.lines().back().name, name);
    CHECK_EQ(response.lines().back().value, value);
    // Names match in ASCII case: a replaced header keeps its place.
    CHECK_LE(request.headers().size(), request_count + 1);
    std::optional<std::string> got = request.GetHeader(FlipAsciiCase(name));
    CHECK(got && *got == value);
  }

  // Written out, every accepted header reads back as itself, one per line.
  std::string block;
  for (const engine::ResponseHeaderBlock::Line& line : response.lines())
    block += line.name + ": " + line.value + "\r\n";
  for (const engine::RequestHeaderList::Header& header : request.headers())
    block += header.name + ": " + header.value + "\r\n";
  std::vector<Line> lines = ReadBlock(block);
  CHECK_EQ(lines.size(), response.lines().size() + request.headers().size());
  for (size_t i = 0; i < response.lines().size(); ++i) {
    CHECK_EQ(lines[i].name, response.lines()[i].name);
    CHECK_EQ(lines[i].value, response.lines()[i].value);
  }
  for (size_t i = 0; i < request.headers().size(); ++i) {
    const Line& line = lines[response.lines().size() + i];
    CHECK_EQ(line.name, request.headers()[i].name);
    CHECK_EQ(line.value, request.headers()[i].value);
  }
  return 0;
}
