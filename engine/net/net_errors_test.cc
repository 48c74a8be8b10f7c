// The error table: every code keeps its number and its name.
#include <set>
#include <string>

#include "engine/net/net_errors.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Pins the error table from both sides: the enum constants must have the listed numbers, and
// NetErrorToString must give the listed names. The two arrays are parallel, so a row's expected
// number stands at the same index: kNetErrorConnectionClosed is the tenth row and -100 the tenth
// number. A code added to one array needs its entry at the same place in the other. Success and a
// code without a name are checked after the loop.
TEST(NetErrorsTest, NamesAndNumbersAgree) {
  // clang-format off
  struct Case { int code; const char* name; } cases[] = {
      {kNetErrorFailed, "ERR_FAILED"},
      {kNetErrorAborted, "ERR_ABORTED"},
      {kNetErrorInvalidArgument, "ERR_INVALID_ARGUMENT"},
      {kNetErrorFileNotFound, "ERR_FILE_NOT_FOUND"},
      {kNetErrorTimedOut, "ERR_TIMED_OUT"},
      {kNetErrorAccessDenied, "ERR_ACCESS_DENIED"},
      {kNetErrorInsufficientResources, "ERR_INSUFFICIENT_RESOURCES"},
      {kNetErrorUploadFileChanged, "ERR_UPLOAD_FILE_CHANGED"},
      {kNetErrorBlockedByClient, "ERR_BLOCKED_BY_CLIENT"},
      {kNetErrorConnectionClosed, "ERR_CONNECTION_CLOSED"},
      {kNetErrorConnectionReset, "ERR_CONNECTION_RESET"},
      {kNetErrorConnectionRefused, "ERR_CONNECTION_REFUSED"},
      {kNetErrorNameNotResolved, "ERR_NAME_NOT_RESOLVED"},
      {kNetErrorInternetDisconnected, "ERR_INTERNET_DISCONNECTED"},
      {kNetErrorSslProtocolError, "ERR_SSL_PROTOCOL_ERROR"},
      {kNetErrorAddressUnreachable, "ERR_ADDRESS_UNREACHABLE"},
      {kNetErrorConnectionTimedOut, "ERR_CONNECTION_TIMED_OUT"},
      {kNetErrorProxyConnectionFailed, "ERR_PROXY_CONNECTION_FAILED"},
      {kNetErrorWsProtocolError, "ERR_WS_PROTOCOL_ERROR"},
      {kNetErrorCertCommonNameInvalid, "ERR_CERT_COMMON_NAME_INVALID"},
      {kNetErrorCertDateInvalid, "ERR_CERT_DATE_INVALID"},
      {kNetErrorCertAuthorityInvalid, "ERR_CERT_AUTHORITY_INVALID"},
      {kNetErrorInvalidUrl, "ERR_INVALID_URL"},
      {kNetErrorDisallowedUrlScheme, "ERR_DISALLOWED_URL_SCHEME"},
      {kNetErrorUnknownUrlScheme, "ERR_UNKNOWN_URL_SCHEME"},
      {kNetErrorTooManyRedirects, "ERR_TOO_MANY_REDIRECTS"},
      {kNetErrorUnsafeRedirect, "ERR_UNSAFE_REDIRECT"},
      {kNetErrorUnsafePort, "ERR_UNSAFE_PORT"},
      {kNetErrorInvalidResponse, "ERR_INVALID_RESPONSE"},
      {kNetErrorInvalidChunkedEncoding, "ERR_INVALID_CHUNKED_ENCODING"},
      {kNetErrorEmptyResponse, "ERR_EMPTY_RESPONSE"},
      {kNetErrorResponseHeadersTooBig, "ERR_RESPONSE_HEADERS_TOO_BIG"},
      {kNetErrorContentDecodingFailed, "ERR_CONTENT_DECODING_FAILED"},
      {kNetErrorInvalidAuthCredentials, "ERR_INVALID_AUTH_CREDENTIALS"},
      {kNetErrorContentLengthMismatch, "ERR_CONTENT_LENGTH_MISMATCH"},
      {kNetErrorIncompleteChunkedEncoding, "ERR_INCOMPLETE_CHUNKED_ENCODING"},
  };
  // The numbers the rest of the world knows these errors by.
  const int numbers[] = {-2, -3, -4, -6, -7, -10, -12, -14, -20, -100, -101, -102,
                         -105, -106, -107, -109, -118, -130, -145, -200, -201, -202,
                         -300, -301, -302, -310, -311, -312, -320, -321, -324,
                         -325, -330, -338, -354, -355};
  // clang-format on
  ASSERT_EQ(std::size(cases), std::size(numbers));
  // Holds the codes met so far. insert() gives false in its second member for a value already
  // present, so two rows sharing a number fail even when both arrays repeat it.
  std::set<int> seen;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Adds the row's name to a failure below, as the line number is the same for each row.
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].code, numbers[i]);
    // The left side is a std::string, so this compares the text and not two pointers.
    EXPECT_EQ(NetErrorToString(cases[i].code), cases[i].name);
    EXPECT_TRUE(seen.insert(cases[i].code).second);
  }
  EXPECT_EQ(NetErrorToString(kNetOk), "OK");
  // A number without a case leaves the switch and reaches the fallback, where to_string writes the
  // sign too; hence the minus after the underscore.
  EXPECT_EQ(NetErrorToString(-99999), "ERR_-99999");
}

}  // namespace
}  // namespace engine
