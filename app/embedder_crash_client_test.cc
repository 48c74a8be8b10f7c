// The crash-reporter client's answers and its dump directory.
#include "app/embedder_crash_client.h"

#include <map>
#include <optional>
#include <string>

#include "app/embedder_paths.h"
#include "engine/base/base_paths.h"
#include "engine/base/environment.h"
#include "engine/base/path_service.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Tests the crash client's annotations, upload answers, process types and dump directory. The
// first three tests use a client of their own, so the process-wide instance keeps its state. The
// last one needs Create, which changes global state (the installed client, path overrides, an
// environment variable), and therefore undoes those changes at the end.
TEST(EmbedderCrashClientTest, FixedProductWinsOverExtraParameters) {
  EmbedderCrashClient client;
  client.SetExtraParameters(
      {{"prod", "Other"}, {"ver", "0.0.1"}, {"extra", "kept"}});
  // "extra" is present beforehand to show that a parameter overwrites an existing annotation, and
  // "before" to show that unrelated ones survive.
  std::map<std::string, std::string> annotations = {{"extra", "replaced"},
                                                    {"before", "stays"}};
  client.GetProcessSimpleAnnotations(&annotations);
  EXPECT_EQ(annotations,
            (std::map<std::string, std::string>{{"before", "stays"},
                                                {"extra", "kept"},
                                                {"prod", "Vornelle"},
                                                {"ver", "35.6.0"}}));
  std::string name, version;
  client.GetProductNameAndVersion(&name, &version);
  EXPECT_EQ(name, "Vornelle");
  EXPECT_EQ(version, "35.6.0");
}

TEST(EmbedderCrashClientTest, UploadSettings) {
  EmbedderCrashClient client;
  // The defaults come first: without any setter call nothing is uploaded by consent, limited or
  // compressed, and the URL is empty.
  EXPECT_TRUE(client.IsRunningUnattended());
  EXPECT_FALSE(client.GetCollectStatsConsent());
  EXPECT_FALSE(client.GetShouldRateLimit());
  EXPECT_FALSE(client.GetShouldCompressUploads());
  EXPECT_EQ(client.GetUploadUrl(), "");
  client.SetUploadConsent(true);
  client.SetRateLimit(true);
  client.SetCompressUploads(true);
  client.SetUploadUrl("https://crash.example/submit");
  EXPECT_FALSE(client.IsRunningUnattended());
  EXPECT_TRUE(client.GetCollectStatsConsent());
  EXPECT_TRUE(client.GetShouldRateLimit());
  EXPECT_TRUE(client.GetShouldCompressUploads());
  EXPECT_EQ(client.GetUploadUrl(), "https://crash.example/submit");
}

TEST(EmbedderCrashClientTest, ProcessTypesThatReport) {
  EmbedderCrashClient client;
  for (const char* type : {"renderer", "gpu-process", "utility", "node"})
    EXPECT_TRUE(client.EnableCrashReporterForProcessType(type)) << type;
  // Near misses: the empty type of the main process, a different case and a trailing space must
  // all be refused.
  for (const char* type : {"", "browser", "relauncher", "Node", "node "})
    EXPECT_FALSE(client.EnableCrashReporterForProcessType(type)) << type;
}

TEST(EmbedderCrashClientTest, DumpDirectoryVariable) {
  // The provider supplies the default for DIR_CRASH_DUMPS, which the first two cases expect.
  RegisterEmbedderPathProvider();
  engine::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // Points the user-data directory at the temporary one, so the default dump directory becomes its
  // "Crashlog" child and the user's real data is left alone.
  engine::ScopedPathOverride user_data(engine::DIR_USER_DATA, dir.GetPath());
  engine::NativePath location;

  struct {
    std::optional<std::string> variable;
    engine::NativePath expected;
  } const kCases[] = {
      {std::nullopt, dir.GetPath().Append("Crashlog")},
      // Empty: the default stays.
      {"", dir.GetPath().Append("Crashlog")},
      {dir.GetPath().Append("custom").value(), dir.GetPath().Append("custom")},
  };
  for (const auto& c : kCases) {
    // Drops the override left by the case before; otherwise a custom directory would hide the
    // default in a later case.
    engine::PathService::RemoveOverrideForTesting(DIR_CRASH_DUMPS);
    if (c.variable)
      engine::ProcessEnvironment::Set(kCrashDumpsDirectoryVariable,
                                      *c.variable);
    else
      engine::ProcessEnvironment::Unset(kCrashDumpsDirectoryVariable);
    // Returns the same instance every time but reads the variable again, so each case takes
    // effect.
    EmbedderCrashClient* client = EmbedderCrashClient::Create();
    EXPECT_EQ(engine::GetCrashReporterClient(), client);
    ASSERT_TRUE(client->GetCrashDumpLocation(&location));
    EXPECT_EQ(location, c.expected);
  }
  // Cleans up for other tests in this process: the variable, the override, the installed client
  // and the provider would all outlast this test.
  engine::ProcessEnvironment::Unset(kCrashDumpsDirectoryVariable);
  engine::PathService::RemoveOverrideForTesting(DIR_CRASH_DUMPS);
  engine::SetCrashReporterClient(nullptr);
  engine::PathService::RemoveProviderForTesting(EmbedderPathProvider);
}

}  // namespace
}  // namespace vornelle
