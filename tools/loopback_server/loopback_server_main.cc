// loopback_server ROUTES.json: serves the routes on 127.0.0.1 on a port the
// system picks, prints "port <number>" on a line of its own once it listens,
// and serves until its standard input closes. Exit status 2 for unusable
// arguments or route files, 1 when the server cannot start.
//
// The file holds one object:
//   {"tls": false,                       (optional; true serves HTTPS with a
//                                          certificate for 127.0.0.1 and
//                                          localhost, its root printed as
//                                          "root <PEM on one line, \n
//                                          escaped>")
//    "routes": {"/path": {"status": 200, "reason": "OK",
//                         "headers": {"Content-Type": "text/plain"},
//                         "body": "text", "chunked": false, "chunk_size": 0,
//                         "slow_piece_bytes": 0, "slow_pause_ms": 0,
//                         "declared_length": -1, "truncate_chunked": false,
//                         "raw_reply": "", "close_connection": false,
//                         "location": "/elsewhere",
//                         "basic_auth_user": "", "basic_auth_password": "",
//                         "auth_realm": "loopback",
//                         "websocket": {"protocol": "",
//                                       "choose_first_offered_protocol": false,
//                                       "bad_accept": false,
//                                       "hold_handshake": false,
//                                       "close_code": 0, "close_reason": "",
//                                       "echo_fragment_bytes": 0}}}}
// Every route key is optional; "location" makes a redirect with the status
// given (302 when none); "websocket" makes the route a web-socket echo
// endpoint (its keys optional too).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/file_util.h"
#include "engine/base/json_reader.h"
#include "engine/base/values.h"
#include "engine/net/test/loopback_server.h"
#include "engine/net/test/test_certificate_authority.h"

namespace {

using engine::GenericValue;
using engine::test::LoopbackRoute;

std::optional<LoopbackRoute> ReadRoute(const GenericValue::Dict& entry) {
  LoopbackRoute route;
  if (const std::string* location = entry.FindString("location")) {
    route = engine::test::RedirectRoute(*location);
  }
  route.status = entry.FindInt("status").value_or(route.status);
  if (route.status < 100 || route.status > 999)
    return std::nullopt;
  if (const std::string* reason = entry.FindString("reason"))
    route.reason = *reason;
  if (const GenericValue::Dict* headers = entry.FindDict("headers")) {
    for (const auto [name, value] : *headers) {
      const std::string* text = value.GetIfString();
      if (!text)
        return std::nullopt;
      route.headers.emplace_back(name, *text);
    }
  }
  if (const std::string* body = entry.FindString("body"))
    route.body = *body;
  route.chunked = entry.FindBool("chunked").value_or(false);
  route.chunk_size =
      static_cast<size_t>(std::max(0, entry.FindInt("chunk_size").value_or(0)));
  route.slow_piece_bytes = static_cast<size_t>(
      std::max(0, entry.FindInt("slow_piece_bytes").value_or(0)));
  route.slow_pause_ms = std::max(0, entry.FindInt("slow_pause_ms").value_or(0));
  route.declared_length = entry.FindInt("declared_length").value_or(-1);
  route.truncate_chunked = entry.FindBool("truncate_chunked").value_or(false);
  if (const std::string* raw = entry.FindString("raw_reply"))
    route.raw_reply = *raw;
  route.close_connection = entry.FindBool("close_connection").value_or(false);
  if (const std::string* user = entry.FindString("basic_auth_user"))
    route.basic_auth_user = *user;
  if (const std::string* password = entry.FindString("basic_auth_password"))
    route.basic_auth_password = *password;
  if (const std::string* realm = entry.FindString("auth_realm"))
    route.auth_realm = *realm;
  if (const GenericValue* value = entry.Find("websocket")) {
    const GenericValue::Dict* socket = value->GetIfDict();
    if (!socket)
      return std::nullopt;
    engine::test::LoopbackWebSocket websocket;
    if (const std::string* protocol = socket->FindString("protocol"))
      websocket.protocol = *protocol;
    websocket.choose_first_offered_protocol =
        socket->FindBool("choose_first_offered_protocol").value_or(false);
    websocket.bad_accept = socket->FindBool("bad_accept").value_or(false);
    websocket.hold_handshake =
        socket->FindBool("hold_handshake").value_or(false);
    int close_code = socket->FindInt("close_code").value_or(0);
    if (close_code < 0 || close_code > 65535)
      return std::nullopt;
    websocket.close_code = static_cast<uint16_t>(close_code);
    if (const std::string* reason = socket->FindString("close_reason"))
      websocket.close_reason = *reason;
    websocket.echo_fragment_bytes = static_cast<size_t>(
        std::max(0, socket->FindInt("echo_fragment_bytes").value_or(0)));
    route.websocket = std::move(websocket);
  }
  return route;
}

std::string OneLine(const std::string& pem) {
  std::string line;
  for (char c : pem)
    line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROUTES.json\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!engine::ReadFileToString(engine::NativePath(argv[1]), &text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::optional<GenericValue> json = engine::JSONReader::Read(text);
  const GenericValue::Dict* root = json ? json->GetIfDict() : nullptr;
  const GenericValue::Dict* routes = root ? root->FindDict("routes") : nullptr;
  if (!routes) {
    std::fprintf(stderr, "%s: expected an object with \"routes\"\n", argv[1]);
    return 2;
  }
  bool tls = root->FindBool("tls").value_or(false);
  std::unique_ptr<engine::test::TestCertificateAuthority> authority;
  std::unique_ptr<engine::test::LoopbackServer> server;
  if (tls) {
    authority = std::make_unique<engine::test::TestCertificateAuthority>();
    auto leaf = authority->IssueLeaf(
        {"127.0.0.1", "localhost"},
        engine::test::TestCertificateAuthority::LeafKind::kValid);
    server = std::make_unique<engine::test::LoopbackServer>(
        engine::test::LoopbackServer::Protocol::kHttps, leaf.certificate_pem,
        leaf.private_key_pem);
  } else {
    server = std::make_unique<engine::test::LoopbackServer>();
  }
  for (const auto [path, value] : *routes) {
    const GenericValue::Dict* entry = value.GetIfDict();
    std::optional<LoopbackRoute> route =
        entry ? ReadRoute(*entry) : std::nullopt;
    if (path.empty() || path[0] != '/' || !route) {
      std::fprintf(stderr, "%s: unusable route \"%s\"\n", argv[1],
                   path.c_str());
      return 2;
    }
    server->AddRoute(path, std::move(*route));
  }
  if (!server->Start())
    return 1;
  if (authority)
    std::printf("root %s\n",
                OneLine(authority->root_certificate_pem()).c_str());
  std::printf("port %u\n", server->port());
  std::fflush(stdout);
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  server->Stop();
  return 0;
}
