// The fatal-signal handler and its crash-key helper thread.
#include "engine/crash/crash_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/process_wide.h"
#include "engine/base/retry_on_eintr.h"
#include "engine/crash/crash_key_registry.h"
#include "engine/crash/crash_report_format.h"

namespace engine {
namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS,  SIGILL,
                                   SIGFPE,  SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = std::size(kHandledSignals);
// How long the crashing thread waits for the helper's crash keys.
constexpr int kCrashKeyWaitMs = 10000;
// Room for "<dir>/<time>-<pid>.report".
constexpr size_t kPathCapacity = 4096;
constexpr size_t kMaxDirectoryLength = kPathCapacity - 64;

// Everything the signal handler reads. Written by Install() before the
// handler is installed and by UninstallForTesting() after it is removed;
// the annotations pointer is swapped atomically while installed.
struct HandlerState {
  char directory[kPathCapacity] = {};
  size_t directory_length = 0;
  std::atomic<const std::string*> annotations{nullptr};
  // Every formatted annotation text ever installed: a crashing thread may
  // still be reading an older one, so none is freed while installed.
  std::vector<std::unique_ptr<std::string>> annotation_texts;
  std::mutex annotations_lock;  // guards annotation_texts; never in a handler
  int request_write = -1;
  int request_read = -1;
  int reply_write = -1;
  int reply_read = -1;
  pthread_t helper{};
  std::atomic<pid_t> helper_tid{0};
  // The process that installed the handler: the only one with the helper.
  pid_t owner_pid = 0;
  struct sigaction previous[kSignalCount] = {};
  void* alternate_stack = nullptr;
  bool installed_alternate_stack = false;
};

// Read by the signal handler; owned through the slot until uninstalled.
HookSlot<HandlerState> g_state;
std::atomic<bool> g_installed{false};
// The thread writing a report, 0 when none.
std::atomic<pid_t> g_handling_tid{0};

pid_t CurrentTid() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// --- Async-signal-safe output -------------------------------------------

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // RetryOnEintr is an inline loop: no allocation, safe in the handler.
    ssize_t n = RetryOnEintr([&] { return write(fd, data, size); });
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, std::string_view text) {
  WriteAll(fd, text.data(), text.size());
}

// Formats |value| in decimal into |buffer| (at least 21 bytes); returns the
// length.
size_t FormatDecimal(int64_t value, char* buffer) {
  char digits[24];
  size_t count = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                 : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0)
    buffer[length++] = '-';
  while (count > 0)
    buffer[length++] = digits[--count];
  return length;
}

void WriteNumberLine(int fd, std::string_view name, int64_t value) {
  char number[24];
  size_t length = FormatDecimal(value, number);
  WriteText(fd, name);
  WriteText(fd, " ");
  WriteAll(fd, number, length);
  WriteText(fd, "\n");
}

void WriteHexLine(int fd, std::string_view name, uint64_t value) {
  char hex[19] = {'0', 'x'};
  for (int i = 0; i < 16; ++i)
    hex[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xF];
  hex[18] = '\n';
  WriteText(fd, name);
  WriteText(fd, " ");
  WriteAll(fd, hex, sizeof(hex));
}

// Appends |text| to |buffer| at |*length|; false when it does not fit.
bool AppendPath(char* buffer, size_t* length, std::string_view text) {
  if (*length + text.size() + 1 > kPathCapacity)
    return false;
  memcpy(buffer + *length, text.data(), text.size());
  *length += text.size();
  buffer[*length] = '\0';
  return true;
}

// Asks the helper thread to write the crash keys to |fd| and waits for it.
void WriteCrashKeys(HandlerState& state, int fd) {
  if (state.helper_tid.load() == CurrentTid())
    return;  // the helper itself crashed
  // A child forked from the installing process inherits the handler and
  // the pipes but not the helper: a request would reach the parent's
  // helper, which would write the parent's keys into whatever the parent
  // has open under this descriptor number.
  if (getpid() != state.owner_pid)
    return;
  // Drain a late answer to an earlier, timed-out request (cannot happen
  // twice in one process, but a stray byte must not end this wait early).
  char stale;
  while (read(state.reply_read, &stale, 1) > 0) {
  }
  int request = fd;
  if (write(state.request_write, &request, sizeof(request)) !=
      static_cast<ssize_t>(sizeof(request))) {
    return;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t waited_ms = (now.tv_sec - start.tv_sec) * 1000 +
                        (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited_ms >= kCrashKeyWaitMs)
      return;
    struct pollfd reply = {state.reply_read, POLLIN, 0};
    int ready = poll(&reply, 1, static_cast<int>(kCrashKeyWaitMs - waited_ms));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return;
    char done;
    if (read(state.reply_read, &done, 1) == 1)
      return;
  }
}

void WriteReport(HandlerState& state, int signal, const siginfo_t* info) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const pid_t pid = getpid();

  // "<dir>/<time>-<pid>" then the extension.
  char id[48];
  size_t id_length = FormatDecimal(now.tv_sec, id);
  id[id_length++] = '-';
  id_length += FormatDecimal(pid, id + id_length);

  char temporary[kPathCapacity];
  char final_path[kPathCapacity];
  size_t temporary_length = 0;
  size_t final_length = 0;
  std::string_view directory(state.directory, state.directory_length);
  std::string_view id_text(id, id_length);
  if (!AppendPath(temporary, &temporary_length, directory) ||
      !AppendPath(temporary, &temporary_length, "/") ||
      !AppendPath(temporary, &temporary_length, id_text) ||
      !AppendPath(temporary, &temporary_length,
                  kUnfinishedCrashReportExtension) ||
      !AppendPath(final_path, &final_length, directory) ||
      !AppendPath(final_path, &final_length, "/") ||
      !AppendPath(final_path, &final_length, id_text) ||
      !AppendPath(final_path, &final_length, kCrashReportExtension)) {
    return;
  }

  int fd = open(temporary,
                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return;  // no usable directory: nothing to write into
  WriteText(fd, kCrashReportHeaderLine);
  WriteNumberLine(fd, kCrashReportSignal, signal);
  WriteNumberLine(fd, kCrashReportSignalCode, info ? info->si_code : 0);
  WriteHexLine(fd, kCrashReportFaultAddress,
               info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  WriteNumberLine(fd, kCrashReportPid, pid);
  WriteNumberLine(fd, kCrashReportTid, CurrentTid());
  WriteNumberLine(fd, kCrashReportTime, now.tv_sec);
  if (const std::string* annotations = state.annotations.load())
    WriteAll(fd, annotations->data(), annotations->size());
  WriteCrashKeys(state, fd);
  WriteText(fd, kCrashReportEndLine);
  close(fd);
  rename(temporary, final_path);
}

void ReRaise(int signal) {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  // Pending while the handler runs (the signal is blocked in it); delivered
  // with the default action as soon as the handler returns.
  syscall(SYS_tgkill, getpid(), CurrentTid(), signal);
}

void HandleFatalSignal(int signal, siginfo_t* info, void* context) {
  const pid_t self = CurrentTid();
  pid_t expected = 0;
  if (!g_handling_tid.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      // A fault inside the handler itself: give up on the report.
      ReRaise(signal);
      return;
    }
    // Another thread is writing; it ends the process when it is done.
    for (;;)
      pause();
  }
  HandlerState* state = g_state.Get();
  if (state && g_installed.load())
    WriteReport(*state, signal, info);
  ReRaise(signal);
}

// --- Helper thread ------------------------------------------------------

void* CrashKeyHelperMain(void* arg) {
  HandlerState* state = static_cast<HandlerState*>(arg);
  state->helper_tid.store(CurrentTid());
  for (;;) {
    int fd = -1;
    ssize_t n = RetryOnEintr(
        [&] { return read(state->request_read, &fd, sizeof(fd)); });
    if (n != static_cast<ssize_t>(sizeof(fd)) || fd < 0)
      return nullptr;  // stop request or closed pipe
    std::string text;
    for (const auto& [name, value] : CrashKeyRegistry::GetInstance().Snapshot())
      AppendCrashReportEntry(kCrashReportCrashKey, name, value, &text);
    WriteText(fd, text);
    char done = 1;
    WriteAll(state->reply_write, &done, 1);
  }
}

std::string FormatAnnotations(
    const std::map<std::string, std::string>& annotations) {
  std::string text;
  for (const auto& [name, value] : annotations)
    AppendCrashReportEntry(kCrashReportAnnotation, name, value, &text);
  return text;
}

void CloseIfOpen(int* fd) {
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

void DestroyState(HandlerState* state) {
  CloseIfOpen(&state->request_write);
  CloseIfOpen(&state->request_read);
  CloseIfOpen(&state->reply_write);
  CloseIfOpen(&state->reply_read);
  delete state;
}

}  // namespace

// static
bool CrashHandler::Install(
    const NativePath& dump_directory,
    const std::map<std::string, std::string>& annotations) {
  if (g_installed.load() || g_state.Get())
    return false;
  std::string directory = dump_directory.value();
  while (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();
  if (!dump_directory.IsAbsolute() || directory.size() > kMaxDirectoryLength ||
      directory.find('\0') != std::string::npos) {
    return false;
  }

  auto state = std::make_unique<HandlerState>();
  memcpy(state->directory, directory.data(), directory.size());
  state->directory_length = directory.size();
  state->owner_pid = getpid();
  state->annotation_texts.push_back(
      std::make_unique<std::string>(FormatAnnotations(annotations)));
  state->annotations.store(state->annotation_texts.back().get());

  int request[2];
  int reply[2];
  if (pipe2(request, O_CLOEXEC) != 0)
    return false;
  state->request_read = request[0];
  state->request_write = request[1];
  if (pipe2(reply, O_CLOEXEC | O_NONBLOCK) != 0) {
    DestroyState(state.release());
    return false;
  }
  state->reply_read = reply[0];
  state->reply_write = reply[1];
  if (pthread_create(&state->helper, nullptr, &CrashKeyHelperMain,
                     state.get()) != 0) {
    DestroyState(state.release());
    return false;
  }

  // A stack of its own for the installing thread, so that a stack overflow
  // there still runs the handler. Kept when another one is already set.
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    constexpr size_t kAlternateStackSize = 64 * 1024;
    state->alternate_stack = malloc(kAlternateStackSize);
    stack_t stack = {};
    stack.ss_sp = state->alternate_stack;
    stack.ss_size = kAlternateStackSize;
    state->installed_alternate_stack =
        state->alternate_stack && sigaltstack(&stack, nullptr) == 0;
  }

  HandlerState* installed = state.release();
  g_state.Install(installed);
  g_installed.store(true);
  struct sigaction action = {};
  action.sa_sigaction = &HandleFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i)
    sigaction(kHandledSignals[i], &action, &installed->previous[i]);
  return true;
}

// static
bool CrashHandler::IsInstalled() {
  return g_installed.load();
}

// static
bool CrashHandler::SetAnnotations(
    const std::map<std::string, std::string>& annotations) {
  HandlerState* state = g_state.Get();
  if (!state || !g_installed.load())
    return false;
  auto text = std::make_unique<std::string>(FormatAnnotations(annotations));
  std::lock_guard<std::mutex> hold(state->annotations_lock);
  state->annotations.store(text.get());
  state->annotation_texts.push_back(std::move(text));
  return true;
}

// static
void CrashHandler::UninstallForTesting() {
  HandlerState* state = g_state.Get();
  if (!state)
    return;
  for (size_t i = 0; i < kSignalCount; ++i)
    sigaction(kHandledSignals[i], &state->previous[i], nullptr);
  g_installed.store(false);
  int stop = -1;
  WriteAll(state->request_write, reinterpret_cast<const char*>(&stop),
           sizeof(stop));
  pthread_join(state->helper, nullptr);
  if (state->installed_alternate_stack) {
    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
  }
  free(state->alternate_stack);
  g_state.Install(nullptr);
  DestroyState(state);
}

}  // namespace engine
