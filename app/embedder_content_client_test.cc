// The scheme lists and plugins the runtime's content client adds.
#include "app/embedder_content_client.h"

#include <string>
#include <vector>

#include "common/embedder_schemes.h"
#include "engine/base/command_line.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Schemes = std::vector<std::string>;

// Checks what the content client adds to the engine's lists. The first two tests call
// AddEmbedderSchemes with made-up command lines and flags, so the outcome does not depend on the
// kind of process or the fuses of the test binary. They compare whole vectors, which fixes the
// order and the repeats as well as the content. The last test goes through the client itself for
// the PDF plugin record.
TEST(EmbedderContentClientTest, SchemeListsPerProcessKind) {
  // The values cover the splitting rules: blank pieces between commas, leading and trailing
  // commas, spaces around a name, and a switch with an empty value. For example, ",,sec," must
  // give just "sec".
  const std::vector<std::string> kPrivilegeSwitches = {
      "--standard-schemes=app, ,  media ,",
      "--cors-schemes=app",
      "--bypasscsp-schemes=",
      "--secure-schemes=,,sec,",
      "--service-worker-schemes= app",
  };
  const std::string ext = kExtensionScheme;
  struct Case {
    const char* name;
    bool with_switches;
    bool utility;
    bool fuse7;
    // The cases below are initialised by position, so their lists must keep this order: standard,
    // referrer, secure, service worker, CORS, CSP bypassing.
    Schemes standard, referrer, secure, service_worker, cors, csp_bypassing;
  } const kCases[] = {
      // Not a utility process: the switches are ignored.
      {"renderer",
       true,
       false,
       false,
       {ext},
       {ext},
       {ext},
       {ext},
       {ext},
       {ext}},
      {"renderer, fuse 7",
       true,
       false,
       true,
       {ext},
       {ext},
       {ext},
       {"file", ext},
       {ext},
       {ext}},
      // Trimmed, empty pieces dropped, an empty switch adds nothing.
      {"utility",
       true,
       true,
       false,
       {"app", "media", ext},
       {ext},
       {"sec", ext},
       {"app", ext},
       {"app", ext},
       {ext}},
      {"utility, fuse 7",
       true,
       true,
       true,
       {"app", "media", ext},
       {ext},
       {"sec", ext},
       {"app", "file", ext},
       {"app", ext},
       {ext}},
      {"utility without switches",
       false,
       true,
       false,
       {ext},
       {ext},
       {ext},
       {ext},
       {ext},
       {ext}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The first element is the program name; switches are only recognised after it.
    std::vector<std::string> argv = {"vornelle"};
    if (c.with_switches)
      argv.insert(argv.end(), kPrivilegeSwitches.begin(),
                  kPrivilegeSwitches.end());
    engine::ProcessCommandLine command_line(argv);
    // New lists for each case, because AddEmbedderSchemes only appends and earlier results would
    // otherwise add up.
    engine::ContentSchemes schemes;
    AddEmbedderSchemes(command_line, c.utility, c.fuse7, &schemes);
    EXPECT_EQ(schemes.standard_schemes, c.standard);
    EXPECT_EQ(schemes.referrer_schemes, c.referrer);
    EXPECT_EQ(schemes.secure_schemes, c.secure);
    EXPECT_EQ(schemes.service_worker_schemes, c.service_worker);
    EXPECT_EQ(schemes.cors_enabled_schemes, c.cors);
    EXPECT_EQ(schemes.csp_bypassing_schemes, c.csp_bypassing);
  }
}

// Starts with two secure schemes that the call adds again. The two existing entries, the switch's
// "https" twice and the final extension scheme make five entries in that order.
TEST(EmbedderContentClientTest, AppendsWithoutRemovingOrDeduplicating) {
  engine::ProcessCommandLine command_line(
      std::vector<std::string>{"vornelle", "--secure-schemes=https,https"});
  engine::ContentSchemes schemes;
  schemes.secure_schemes = {"https", kExtensionScheme};
  AddEmbedderSchemes(command_line, /*is_utility_process=*/true,
                     /*file_scheme_privileged=*/false, &schemes);
  EXPECT_EQ(schemes.secure_schemes, (Schemes{"https", kExtensionScheme, "https",
                                             "https", kExtensionScheme}));
}

TEST(EmbedderContentClientTest, DeclaresTheBuiltInPdfViewer) {
  EmbedderContentClient client;
  // One blank record is already in the list, so a size of 2 with the viewer at index 1 shows that
  // AddPlugins appends and does not overwrite.
  std::vector<engine::ContentPluginInfo> plugins(1);
  client.AddPlugins(&plugins);
  ASSERT_EQ(plugins.size(), 2u);
  const engine::ContentPluginInfo& pdf = plugins[1];
  EXPECT_TRUE(pdf.is_internal);
  EXPECT_TRUE(pdf.is_out_of_process);
  EXPECT_EQ(pdf.name, kPdfPluginName);
  EXPECT_EQ(pdf.description, kPdfPluginDescription);
  EXPECT_EQ(pdf.path.value(), kPdfPluginPath);
  // Checked with ASSERT because the lines below index the first entry, which must exist.
  ASSERT_EQ(pdf.mime_types.size(), 1u);
  EXPECT_EQ(pdf.mime_types[0].type, kPdfPluginMimeType);
  EXPECT_EQ(pdf.mime_types[0].extensions, "pdf");
  EXPECT_EQ(pdf.mime_types[0].description, kPdfPluginDescription);
}

}  // namespace
}  // namespace vornelle
