// The network error codes, one line each: NET_ERROR(Name, code, "ERR_NAME").
// Included with NET_ERROR defined by whoever expands the list (the enum and
// the name table in net_errors.{h,cc}). Codes are never renumbered or reused;
// new ones are added in their place by number.
//
// No include guard: the list is meant to be expanded more than once.

// clang-format off
// A failure without a more specific code.
NET_ERROR(Failed, -2, "ERR_FAILED")
// The operation was cancelled, usually by its caller.
NET_ERROR(Aborted, -3, "ERR_ABORTED")
// An argument of the request is not acceptable (a method that is no token, a
// header with a line break).
NET_ERROR(InvalidArgument, -4, "ERR_INVALID_ARGUMENT")
NET_ERROR(FileNotFound, -6, "ERR_FILE_NOT_FOUND")
NET_ERROR(TimedOut, -7, "ERR_TIMED_OUT")
NET_ERROR(AccessDenied, -10, "ERR_ACCESS_DENIED")
// The system refused a resource the operation needed (a pipe, memory).
NET_ERROR(InsufficientResources, -12, "ERR_INSUFFICIENT_RESOURCES")
// A file of the request body changed since the request was made.
NET_ERROR(UploadFileChanged, -14, "ERR_UPLOAD_FILE_CHANGED")
NET_ERROR(BlockedByClient, -20, "ERR_BLOCKED_BY_CLIENT")
NET_ERROR(ConnectionClosed, -100, "ERR_CONNECTION_CLOSED")
NET_ERROR(ConnectionReset, -101, "ERR_CONNECTION_RESET")
NET_ERROR(ConnectionRefused, -102, "ERR_CONNECTION_REFUSED")
NET_ERROR(NameNotResolved, -105, "ERR_NAME_NOT_RESOLVED")
NET_ERROR(InternetDisconnected, -106, "ERR_INTERNET_DISCONNECTED")
NET_ERROR(SslProtocolError, -107, "ERR_SSL_PROTOCOL_ERROR")
NET_ERROR(AddressUnreachable, -109, "ERR_ADDRESS_UNREACHABLE")
NET_ERROR(ConnectionTimedOut, -118, "ERR_CONNECTION_TIMED_OUT")
NET_ERROR(ProxyConnectionFailed, -130, "ERR_PROXY_CONNECTION_FAILED")
// A web-socket server broke the framing rules (bad frame, text that is not
// UTF-8, a message over the limit).
NET_ERROR(WsProtocolError, -145, "ERR_WS_PROTOCOL_ERROR")
NET_ERROR(CertCommonNameInvalid, -200, "ERR_CERT_COMMON_NAME_INVALID")
NET_ERROR(CertDateInvalid, -201, "ERR_CERT_DATE_INVALID")
NET_ERROR(CertAuthorityInvalid, -202, "ERR_CERT_AUTHORITY_INVALID")
NET_ERROR(InvalidUrl, -300, "ERR_INVALID_URL")
NET_ERROR(DisallowedUrlScheme, -301, "ERR_DISALLOWED_URL_SCHEME")
NET_ERROR(UnknownUrlScheme, -302, "ERR_UNKNOWN_URL_SCHEME")
NET_ERROR(TooManyRedirects, -310, "ERR_TOO_MANY_REDIRECTS")
NET_ERROR(UnsafeRedirect, -311, "ERR_UNSAFE_REDIRECT")
NET_ERROR(UnsafePort, -312, "ERR_UNSAFE_PORT")
NET_ERROR(InvalidResponse, -320, "ERR_INVALID_RESPONSE")
NET_ERROR(InvalidChunkedEncoding, -321, "ERR_INVALID_CHUNKED_ENCODING")
NET_ERROR(EmptyResponse, -324, "ERR_EMPTY_RESPONSE")
NET_ERROR(ResponseHeadersTooBig, -325, "ERR_RESPONSE_HEADERS_TOO_BIG")
// A byte range the request asks for that the resource cannot give: a header
// that does not parse, several ranges, or a range outside the resource.
NET_ERROR(RequestedRangeNotSatisfiable, -328, "ERR_REQUESTED_RANGE_NOT_SATISFIABLE")
NET_ERROR(ContentDecodingFailed, -330, "ERR_CONTENT_DECODING_FAILED")
NET_ERROR(InvalidAuthCredentials, -338, "ERR_INVALID_AUTH_CREDENTIALS")
NET_ERROR(ContentLengthMismatch, -354, "ERR_CONTENT_LENGTH_MISMATCH")
NET_ERROR(IncompleteChunkedEncoding, -355, "ERR_INCOMPLETE_CHUNKED_ENCODING")
// clang-format on
