// Starts fused copies of a small executable that links the runtime's fuse
// getters and checks what the getters answer: the bytes written by
// vornelle_fuse are what the next process reads.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"

namespace {

// Runs |command| through the shell with its output captured; returns the exit
// status and standard output.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    return {-1, output};
  }
  char buffer[256];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, read);
  }
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

class FusedProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fuse_probe_XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes a copy of the probe with |assignments| and returns what the copy
  // prints; fails the test when either step fails.
  std::string RunFusedCopy(const std::string& assignments) {
    const std::string copy =
        (dir_ / ("probe" + std::to_string(copies_++))).string();
    auto [write_code, write_output] =
        RunCommand(Quote(VORNELLE_FUSE_TOOL_PATH) +
                   " --input=" + Quote(VORNELLE_FUSE_PROBE_PATH) +
                   " --output=" + Quote(copy) + " " + assignments + " 2>&1");
    EXPECT_EQ(write_code, 0) << write_output;
    auto [code, output] = RunCommand(Quote(copy));
    EXPECT_EQ(code, 0);
    return output;
  }

  std::filesystem::path dir_;
  int copies_ = 0;
};

TEST_F(FusedProbeTest, DevelopmentDefaults) {
  auto [code, output] = RunCommand(Quote(VORNELLE_FUSE_PROBE_PATH));
  ASSERT_EQ(code, 0);
  EXPECT_EQ(output, "fuses=10110001\n");
}

TEST_F(FusedProbeTest, CopiesStartWithTheFusesWritten) {
  struct Case {
    const char* assignments;
    const char* expected;
  } cases[] = {
      {"0=1 1=1 2=1 3=1 4=1 5=1 6=1 7=1", "fuses=11111111\n"},
      {"0=0 1=0 2=0 3=0 4=0 5=0 6=0 7=0", "fuses=00000000\n"},
      {"1=1 4=1", "fuses=11111001\n"},
      // Only the digit one means on.
      {"0=0x00 2=0x20 3=0x78 7=0x31", "fuses=00000001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignments);
    EXPECT_EQ(RunFusedCopy(c.assignments), c.expected);
  }
  // The original is untouched.
  EXPECT_EQ(RunCommand(Quote(VORNELLE_FUSE_PROBE_PATH)).second,
            "fuses=10110001\n");
}

// One fuse on at a time: every named fuse reads its own byte of the wire and
// no other.
TEST_F(FusedProbeTest, EachNamedFuseReadsItsOwnByte) {
  constexpr int kFuses = 8;
  for (int on = 0; on < kFuses; ++on) {
    std::string assignments;
    std::string expected = "fuses=";
    for (int fuse = 0; fuse < kFuses; ++fuse) {
      assignments += " " + std::to_string(fuse) + (fuse == on ? "=1" : "=0");
      expected += fuse == on ? '1' : '0';
    }
    SCOPED_TRACE(assignments);
    EXPECT_EQ(RunFusedCopy(assignments), expected + "\n");
  }
}

TEST_F(FusedProbeTest, CommandRejectsBadRequests) {
  const std::string copy = (dir_ / "copy").string();
  const std::string tool = Quote(VORNELLE_FUSE_TOOL_PATH);
  const std::string probe = Quote(VORNELLE_FUSE_PROBE_PATH);
  struct Case {
    std::string arguments;
    int code;
  } cases[] = {
      {" --input=" + probe + " --output=" + Quote(copy) + " 8=1", 2},
      {" --input=" + probe + " --output=" + Quote(copy) + " 1=yes", 2},
      {" --input=" + probe + " --output=" + Quote(copy), 2},
      {" --input=" + probe + " 1=1", 2},
      {" --input=" + probe + " --output=" + probe + " 1=1", 1},
      {" --input=" + Quote(copy) + " --output=" + probe + " 1=1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunCommand(tool + c.arguments + " 2>/dev/null").first, c.code);
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(RunCommand(tool + " --input=" + probe + " --print").second,
            "10110001\n");
  EXPECT_EQ(RunCommand(Quote(VORNELLE_FUSE_PROBE_PATH)).second,
            "fuses=10110001\n");
}

}  // namespace
