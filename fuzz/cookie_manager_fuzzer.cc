// Fuzzes the cookie manager with arbitrary listener URLs and cookie fields
// (both come from script). Input: lines "url", "name", "value", "domain",
// "path". A cookie that is stored is listed once and deletes; a refused one
// leaves the store empty; listeners are told only about stored changes. The
// store runs on the fuzzer's thread (no pool), so each answer comes from
// running that thread's tasks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/bind.h"
#include "engine/base/check.h"
#include "engine/base/no_destructor.h"
#include "engine/base/run_loop.h"
#include "engine/base/single_thread_task_executor.h"
#include "engine/content/browser/cookie_change_listener.h"
#include "engine/content/browser/cookie_manager.h"

namespace {

class CountingListener : public engine::CookieChangeListener {
 public:
  void OnCookieChange(const engine::CookieChangeInfo& change) override {
    ++changes;
  }
  int changes = 0;
};

// Runs |call| with a callback and the thread's tasks until it has answered.
template <typename Result, typename Call>
Result Answer(Call call) {
  std::optional<Result> result;
  call(engine::BindOnce([](std::optional<Result>* result,
                           Result value) { *result = std::move(value); },
                        &result));
  engine::RunLoop().RunUntilIdle();
  CHECK(result.has_value());
  return std::move(*result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::NoDestructor<engine::SingleThreadTaskExecutor> executor;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() < 4) {
    size_t end = input.find('\n');
    if (end == std::string_view::npos)
      break;
    parts.emplace_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  parts.emplace_back(input);
  parts.resize(5);

  engine::CookieManager manager;
  CountingListener global_listener;
  CountingListener url_listener;
  auto global = manager.AddGlobalChangeListener(&global_listener, {});
  auto by_url = manager.AddCookieChangeListener(
      parts[0], parts[1].empty() ? std::nullopt : std::optional(parts[1]),
      &url_listener, {});

  engine::CanonicalCookie cookie;
  cookie.name = parts[1];
  cookie.value = parts[2];
  cookie.domain = parts[3];
  cookie.path = parts[4];
  auto set = [&](engine::CookieManager::SetCallback done) {
    manager.SetCanonicalCookie(cookie, std::move(done));
  };
  auto get_all = [&](engine::CookieManager::CookieListCallback done) {
    manager.GetAllCookies(std::move(done));
  };
  auto remove = [&](engine::CookieManager::DeleteCallback done) {
    manager.DeleteCanonicalCookie(cookie, std::move(done));
  };
  using CookieList = std::vector<engine::CanonicalCookie>;
  if (Answer<engine::CookieRefusal>(set) != engine::CookieRefusal::kNone) {
    CHECK(Answer<CookieList>(get_all).empty());
    CHECK_EQ(global_listener.changes, 0);
    CHECK_EQ(url_listener.changes, 0);
    return 0;
  }
  CHECK_EQ(Answer<CookieList>(get_all).size(), 1u);
  CHECK_EQ(global_listener.changes, 1);
  CHECK_LE(url_listener.changes, 1);
  CHECK(Answer<bool>(remove));
  CHECK(Answer<CookieList>(get_all).empty());
  CHECK_EQ(global_listener.changes, 2);
  return 0;
}
