// The loopback_server tool as app tests run it: a route file in, a port out,
// routes served, and an end when its input closes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

// Runs the loopback_server program as a child process and talks to it through pipes and plain
// sockets. A test writes a route file, starts the tool with Launch, and takes the port from the
// first line of output before it connects with Request or Handshake. That line has to come first,
// since the tool prints it only once it listens. Finish comes last: it closes the tool's input,
// which ends the server, and returns the exit status.
extern char** environ;

namespace {

// Limits each single wait for data, not a whole exchange, as the time starts anew with every poll.
constexpr int kDeadlineMs = 30000;

// Holds two open descriptors and a child not yet waited for. There is no destructor, so Finish has
// to release them, once.
struct Tool {
  pid_t pid = -1;
  int input = -1;   // the tool's standard input
  int output = -1;  // its standard output
};

Tool Launch(const std::string& routes) {
  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting the parent's ends of the pipes. If it held the
  // write end of its own input, that input would never end and Finish would wait forever. The dup2
  // copies made below do not carry the flag, so they survive the exec.
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string program = VORNELLE_LOOPBACK_SERVER_PATH;
  std::vector<char*> argv = {program.data(), const_cast<char*>(routes.c_str()),
                             nullptr};
  Tool tool;
  EXPECT_EQ(posix_spawn(&tool.pid, program.c_str(), &actions, nullptr,
                        argv.data(), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; with out[1] still open here, ReadLine would never see the
  // end of the output.
  close(in[0]);
  close(out[1]);
  tool.input = in[1];
  tool.output = out[0];
  return tool;
}

// A line of the tool's output; empty at its end or at the deadline.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  pollfd ready{fd, POLLIN, 0};
  // Reading one byte at a time leaves whatever follows the newline in the pipe for the next call.
  while (poll(&ready, 1, kDeadlineMs) == 1 && read(fd, &c, 1) == 1) {
    if (c == '\n')
      return line;
    line += c;
  }
  return line;
}

int Finish(Tool& tool) {
  // Closing the input must come before waitpid, because the tool serves until its input ends.
  close(tool.input);
  close(tool.output);
  int status = 0;
  waitpid(tool.pid, &status, 0);
  // A tool killed by a signal gives -1, which differs from each status the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole answer to one request sent to 127.0.0.1:|port|.
std::string Request(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  std::string request = "GET " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        "\r\n";
  // MSG_NOSIGNAL turns a connection closed by the server into a failed expectation instead of a
  // SIGPIPE that ends the whole test program.
  EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // The server keeps the connection; read the head and the body it names.
  std::string answer;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, kDeadlineMs) == 1) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0)
      break;
    answer.append(buffer, static_cast<size_t>(got));
    size_t head_end = answer.find("\r\n\r\n");
    size_t length_at = answer.find("Content-Length: ");
    // The body starts 4 bytes after head_end, past the blank line, and the number starts 16
    // characters into "Content-Length: ". For "hi there" reading stops at head_end + 4 + 8 bytes.
    // An answer without that header is read until the connection closes or the deadline passes.
    if (head_end != std::string::npos && length_at != std::string::npos &&
        answer.size() >=
            head_end + 4 + std::stoul(answer.substr(length_at + 16))) {
      break;
    }
  }
  close(fd);
  return answer;
}

// The head of the answer to a web-socket handshake for |path|.
std::string Handshake(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  std::string request = "GET " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Protocol: chat, v2\r\n\r\n";
  EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char c;
  pollfd ready{fd, POLLIN, 0};
  // Stops right at the blank line, since an accepted web socket stays open and would otherwise
  // hold the loop until the deadline.
  while (answer.find("\r\n\r\n") == std::string::npos &&
         poll(&ready, 1, kDeadlineMs) == 1 && read(fd, &c, 1) == 1) {
    answer += c;
  }
  close(fd);
  return answer;
}

TEST(LoopbackServerToolTest, ServesWebSocketRoutes) {
  engine::ScopedTempDir directory;
  ASSERT_TRUE(directory.CreateUniqueTempDir());
  engine::NativePath routes = directory.GetPath().Append("routes.json");
  ASSERT_TRUE(engine::WriteFile(
      routes,
      R"({"routes": {"/ws": {"websocket": {"choose_first_offered_protocol": true}},
                     "/bad": {"websocket": {"bad_accept": true}}}})"));
  Tool tool = Launch(routes.value());
  std::string line = ReadLine(tool.output);
  // rfind with position 0 matches only at the start, so this is a prefix test. The number follows
  // those 5 characters.
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  int port = std::stoi(line.substr(5));

  std::string good = Handshake(port, "/ws");
  EXPECT_EQ(good.rfind("HTTP/1.1 101 ", 0), 0u) << good;
  EXPECT_NE(good.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);
  // Handshake offers "chat, v2", so the first offer is chat.
  EXPECT_NE(good.find("Sec-WebSocket-Protocol: chat\r\n"), std::string::npos);
  std::string bad = Handshake(port, "/bad");
  // The bad route still answers 101; just the accept value is wrong, which a client notices only
  // by checking it.
  EXPECT_EQ(bad.rfind("HTTP/1.1 101 ", 0), 0u) << bad;
  EXPECT_EQ(bad.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
  EXPECT_EQ(Finish(tool), 0);
}

TEST(LoopbackServerToolTest, ServesTheRouteFileUntilItsInputCloses) {
  engine::ScopedTempDir directory;
  ASSERT_TRUE(directory.CreateUniqueTempDir());
  engine::NativePath routes = directory.GetPath().Append("routes.json");
  ASSERT_TRUE(engine::WriteFile(
      routes,
      R"({"routes": {"/hello": {"headers": {"Content-Type": "text/plain"},
                                "body": "hi there"},
                     "/away": {"location": "/hello", "status": 307}}})"));
  Tool tool = Launch(routes.value());
  std::string line = ReadLine(tool.output);
  ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
  int port = std::stoi(line.substr(5));

  std::string hello = Request(port, "/hello");
  // The route names no status or reason, so 200 OK comes from the defaults.
  EXPECT_EQ(hello.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << hello;
  EXPECT_NE(hello.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_EQ(hello.substr(hello.size() - 8), "hi there");
  std::string away = Request(port, "/away");
  // The status in the file replaces the 302 a redirect gets by default.
  EXPECT_EQ(away.rfind("HTTP/1.1 307 ", 0), 0u) << away;
  EXPECT_NE(away.find("Location: /hello\r\n"), std::string::npos);
  EXPECT_EQ(Request(port, "/none").rfind("HTTP/1.1 404 ", 0), 0u);
  EXPECT_EQ(Finish(tool), 0);
}

TEST(LoopbackServerToolTest, RefusesUnusableRouteFiles) {
  engine::ScopedTempDir directory;
  ASSERT_TRUE(directory.CreateUniqueTempDir());
  // Each text gets one step further before it is refused: parsing, finding "routes", the leading
  // slash, the status range, a header that is no string, a websocket that is no object, and a
  // close code above 65535.
  const char* files[] = {
      "not json",
      R"({"no": "routes"})",
      R"({"routes": {"relative": {}}})",
      R"({"routes": {"/x": {"status": 42}}})",
      R"({"routes": {"/x": {"headers": {"A": 1}}}})",
      R"({"routes": {"/x": {"websocket": true}}})",
      R"({"routes": {"/x": {"websocket": {"close_code": 70000}}}})",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    engine::NativePath routes = directory.GetPath().Append("bad.json");
    ASSERT_TRUE(engine::WriteFile(routes, text));
    Tool tool = Launch(routes.value());
    // No port line may appear, and status 2 tells a refused file from a server that could not
    // start, which gives 1.
    EXPECT_EQ(ReadLine(tool.output), "");
    EXPECT_EQ(Finish(tool), 2);
  }
  Tool missing = Launch(directory.GetPath().Append("none.json").value());
  EXPECT_EQ(Finish(missing), 2);
}

}  // namespace
