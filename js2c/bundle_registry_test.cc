// Tests of the bundle registry: every lib/ bundle is embedded byte for byte
// under its id, with a code cache the runtime's V8 takes, and ids outside the
// runtime's prefix find nothing.
#include "js2c/bundle_registry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/js_environment.h"
#include "gtest/gtest.h"
#include "js2c/embedded_bundle_table.h"
#include "node.h"
#include "uv.h"

namespace vornelle {
namespace {

std::string ReadSourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

TEST(BundleRegistryTest, EmbedsEveryLibBundleUnchanged) {
  const BundleRegistry& registry = BundleRegistry::Get();
  size_t files = 0;
  for (const auto& folder : std::filesystem::directory_iterator(
           std::filesystem::path(VORNELLE_SOURCE_DIR) / "lib")) {
    // The default app is an application shipped beside the executable, not
    // a bundle (js2c/CMakeLists.txt leaves it out).
    if (!folder.is_directory() || folder.path().filename() == "default_app")
      continue;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      if (file.path().extension() != ".js")
        continue;
      ++files;
      std::string id =
          std::string(kBundleIdPrefix) + file.path().stem().string();
      const EmbeddedBundle* bundle = registry.Find(id);
      ASSERT_NE(bundle, nullptr) << id;
      EXPECT_EQ(bundle->text(), ReadSourceFile(file.path())) << id;
    }
  }
  EXPECT_EQ(registry.ids().size(), files);
}

TEST(BundleRegistryTest, BundlesEveryEnvironmentStartsWith) {
  const BundleRegistry& registry = BundleRegistry::Get();
  EXPECT_NE(registry.Find(kBootstrapBundleId), nullptr);
  for (const char* kind : {"browser", "renderer", "utility", "worker"}) {
    std::string id = std::string(kBundleIdPrefix) + kind + kInitBundleSuffix;
    EXPECT_NE(registry.Find(id), nullptr) << id;
  }
}

TEST(BundleRegistryTest, OtherIdsFindNothing) {
  const BundleRegistry& registry = BundleRegistry::Get();
  for (const char* id :
       {"", "fs", "internal/bootstrap/node", "vornelle/js2c/",
        "vornelle/js2c/bootstrap ", "vornelle/js2c/nosuch", "bootstrap"}) {
    EXPECT_EQ(registry.Find(id), nullptr) << "\"" << id << "\"";
  }
  for (std::string_view id : registry.ids())
    EXPECT_TRUE(id.starts_with(kBundleIdPrefix)) << id;
}

// V8 set up as the runtime sets it up (its fixed flags, Node's platform), once
// for the process: V8 starts only once, and stays up for repeated runs.
node::MultiIsolatePlatform* TestPlatform() {
  static node::MultiIsolatePlatform* platform = [] {
    const std::string flags = JsEnvironment::kFixedScriptFlags;
    v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
    node::MultiIsolatePlatform* created =
        node::MultiIsolatePlatform::Create(1).release();
    v8::V8::InitializePlatform(created);
    v8::V8::Initialize();
    return created;
  }();
  return platform;
}

// One isolate with a context for a test; the test's thread only.
class TestIsolate {
 public:
  TestIsolate()
      : allocator_(node::ArrayBufferAllocator::Create()),
        isolate_((uv_loop_init(&loop_),
                  node::NewIsolate(allocator_.get(), &loop_, TestPlatform()))) {
    v8::Locker locker(isolate_);
    v8::Isolate::Scope isolate_scope(isolate_);
    v8::HandleScope scope(isolate_);
    context_.Reset(isolate_, v8::Context::New(isolate_));
  }
  TestIsolate(const TestIsolate&) = delete;
  TestIsolate& operator=(const TestIsolate&) = delete;
  ~TestIsolate() {
    {
      v8::Locker locker(isolate_);
      context_.Reset();
    }
    TestPlatform()->UnregisterIsolate(isolate_);
    isolate_->Dispose();
    // Node's per-isolate platform data goes with the close callbacks of its
    // handles on the loop.
    uv_run(&loop_, UV_RUN_DEFAULT);
    uv_loop_close(&loop_);
  }

  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const { return context_.Get(isolate_); }

 private:
  uv_loop_t loop_;
  std::unique_ptr<node::ArrayBufferAllocator> allocator_;
  v8::Isolate* isolate_;
  v8::Global<v8::Context> context_;
};

// Compiles `bundle` as the bundle function with `cache` and says whether V8
// refused the cache; `compiled` tells whether a function came out at all.
bool CompileRefusesCache(const TestIsolate& test_isolate,
                         const EmbeddedBundle& bundle,
                         std::span<const uint8_t> cache,
                         bool* compiled) {
  v8::Isolate* isolate = test_isolate.isolate();
  v8::Locker locker(isolate);
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = test_isolate.context();
  v8::Context::Scope context_scope(context);
  std::vector<v8::Local<v8::String>> parameters;
  for (const char* name : kBundleParameterNames)
    parameters.push_back(
        v8::String::NewFromUtf8(isolate, name).ToLocalChecked());
  v8::ScriptOrigin origin(
      isolate,
      v8::String::NewFromUtf8(isolate, std::string(bundle.id()).c_str())
          .ToLocalChecked());
  v8::ScriptCompiler::Source source(
      bundle.NewSourceString(isolate).ToLocalChecked(), origin,
      new v8::ScriptCompiler::CachedData(
          cache.data(), static_cast<int>(cache.size()),
          v8::ScriptCompiler::CachedData::BufferNotOwned));
  *compiled = !v8::ScriptCompiler::CompileFunction(
                   context, &source, parameters.size(), parameters.data(), 0,
                   nullptr, v8::ScriptCompiler::kConsumeCodeCache)
                   .IsEmpty();
  return source.GetCachedData()->rejected;
}

TEST(BundleRegistryTest, EveryBundleHasACodeCacheTheRuntimesV8Takes) {
  TestIsolate test_isolate;
  const BundleRegistry& registry = BundleRegistry::Get();
  for (std::string_view id : registry.ids()) {
    const EmbeddedBundle* bundle = registry.Find(id);
    ASSERT_FALSE(bundle->code_cache().empty()) << id;
    bool compiled = false;
    EXPECT_FALSE(CompileRefusesCache(test_isolate, *bundle,
                                     bundle->code_cache(), &compiled))
        << id << ": made under other flags or for another function";
    EXPECT_TRUE(compiled) << id;
  }
}

TEST(BundleRegistryTest, CacheOfAnotherShapeIsRefusedAndTheTextCompiles) {
  TestIsolate test_isolate;
  const BundleRegistry& registry = BundleRegistry::Get();
  const EmbeddedBundle* bootstrap = registry.Find(kBootstrapBundleId);
  const EmbeddedBundle* archive_fs = registry.Find(kArchiveFsBundleId);
  ASSERT_NE(bootstrap, nullptr);
  ASSERT_NE(archive_fs, nullptr);
  std::vector<uint8_t> truncated(
      bootstrap->code_cache().begin(),
      bootstrap->code_cache().begin() + bootstrap->code_cache().size() / 2);
  // V8 checks the header (magic number, version and flags, source, length),
  // not every byte of the body: the body is the build's own constant data.
  std::vector<uint8_t> header_flipped(bootstrap->code_cache().begin(),
                                      bootstrap->code_cache().end());
  header_flipped[0] ^= 0xff;
  struct Case {
    const char* what;
    std::span<const uint8_t> cache;
  };
  // clang-format off
  const Case cases[] = {
      {"truncated", truncated},
      {"a flipped magic number", header_flipped},
      {"another bundle's cache", archive_fs->code_cache()},
  };
  // clang-format on
  for (const Case& test_case : cases) {
    bool compiled = false;
    EXPECT_TRUE(CompileRefusesCache(test_isolate, *bootstrap, test_case.cache,
                                    &compiled))
        << test_case.what;
    EXPECT_TRUE(compiled) << test_case.what;
  }
}

}  // namespace
}  // namespace vornelle
