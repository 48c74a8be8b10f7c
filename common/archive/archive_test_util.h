// Helpers shared by the archive tests: temporary directories, the test
// binary's own path, archives written from a header text, and child processes of a (possibly sealed) copy of the
// test binary.
#ifndef COMMON_ARCHIVE_ARCHIVE_TEST_UTIL_H_
#define COMMON_ARCHIVE_ARCHIVE_TEST_UTIL_H_

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tools/vpak/archive_packer.h"

extern char** environ;

namespace vornelle::test {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           "vornelle-archive-test-XXXXXX")
                              .string();
    path_ = mkdtemp(pattern.data());
    // Canonical, so tests can compare paths with what the reader reports.
    path_ = std::filesystem::canonical(path_).string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Child(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

// This test binary as it runs, for sealed copies of it.
inline std::string SelfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

// Writes an archive with |header| as its JSON and |data| as its file data.
inline void WriteArchive(const std::string& path,
                         std::string_view header,
                         std::string_view data = {}) {
  std::string error;
  ASSERT_TRUE(vornelle::tools::WriteArchiveFile(path, header, data, &error))
      << error;
}

struct ChildResult {
  bool exited = false;
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs |program| with |args| (no shell) and collects its exit and output. The
// child's temporary directory (TMPDIR) is |scratch_directory|/tmp, so what it
// leaves there can be seen without racing other tests.
inline ChildResult RunChild(const std::string& program,
                            const std::vector<std::string>& args,
                            const std::string& scratch_directory) {
  const std::string child_tmp = scratch_directory + "/tmp";
  std::filesystem::create_directories(child_tmp);
  std::vector<std::string> env_storage = {"TMPDIR=" + child_tmp};
  for (char** entry = environ; *entry; ++entry) {
    if (std::string_view(*entry).rfind("TMPDIR=", 0) != 0)
      env_storage.emplace_back(*entry);
  }
  std::vector<char*> env;
  for (std::string& entry : env_storage)
    env.push_back(entry.data());
  env.push_back(nullptr);
  const std::string out_path = scratch_directory + "/child.out";
  const std::string err_path = scratch_directory + "/child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_storage = {program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  ChildResult result;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                  argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << program;
  if (spawned != 0)
    return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  result.exited = WIFEXITED(status);
  result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
  result.out = ReadBytes(out_path);
  result.err = ReadBytes(err_path);
  return result;
}

}  // namespace vornelle::test

#endif  // COMMON_ARCHIVE_ARCHIVE_TEST_UTIL_H_
