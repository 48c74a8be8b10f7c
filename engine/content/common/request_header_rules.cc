// The request header and method rules of pages.
#include "engine/content/common/request_header_rules.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace engine {
namespace {

// Answers yes-or-no questions about request header names and methods by comparing text with fixed
// lists, keeping nothing between calls. Three of the four public checks lower-case their input
// through one helper, so the literals they compare with must be in lower case. The safelisted
// method check compares the text as given, so "get" fails there.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change, whatever the C locale; other bytes pass through.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsForbiddenRequestHeaderName(std::string_view name) {
  static constexpr std::string_view kForbidden[] = {
      "accept-charset",
      "accept-encoding",
      "access-control-request-headers",
      "access-control-request-method",
      "connection",
      "content-length",
      "cookie",
      "cookie2",
      "date",
      "dnt",
      "expect",
      "host",
      "keep-alive",
      "origin",
      "referer",
      "set-cookie",
      "te",
      "trailer",
      "transfer-encoding",
      "upgrade",
      "via",
  };
  const std::string lower = Lower(name);
  // Searching back from position 0 can match only at the start: "Sec-Fetch-Mode" is caught,
  // "x-sec-a" is not.
  if (lower.rfind("proxy-", 0) == 0 || lower.rfind("sec-", 0) == 0)
    return true;
  return std::find(std::begin(kForbidden), std::end(kForbidden), lower) !=
         std::end(kForbidden);
}

bool IsForbiddenRequestMethod(std::string_view method) {
  const std::string lower = Lower(method);
  return lower == "connect" || lower == "trace" || lower == "track";
}

bool IsCorsSafelistedRequestHeader(std::string_view name,
                                   std::string_view value) {
  const std::string lower = Lower(name);
  if (lower == "accept" || lower == "accept-language" ||
      lower == "content-language") {
    return value.size() <= 128;
  }
  if (lower == "content-type") {
    // Without a semicolon find gives npos and substr keeps the whole value. "Text/Plain ;
    // charset=utf-8" is cut to "Text/Plain ", then trimmed and lower-cased to "text/plain".
    const std::string essence = Lower(Trim(value.substr(0, value.find(';'))));
    return essence == "application/x-www-form-urlencoded" ||
           essence == "multipart/form-data" || essence == "text/plain";
  }
  return false;
}

bool IsCorsSafelistedMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "POST";
}

}  // namespace engine
