/*
 * Checks how page options given as JSON turn into the values a page runs with. A table of option
 * sets is followed from the parsed record through the engine preferences, the decoded page record
 * and one renderer switch, so that a rule is checked at the places that carry it. Further tests
 * cover colour and preload parsing, the forgetting of earlier options on a second merge, and the
 * nesting of the scopes that name the record of a contents being made.
 */
#include "browser/web_contents_preferences.h"

#include <string>

#include "common/renderer_preference_switches.h"
#include "common/web_preferences_record.h"
#include "engine/base/command_line.h"
#include "engine/base/json_reader.h"
#include "engine/content/interfaces/engine_web_preferences.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Parses a case's JSON. Text that does not parse to a dictionary fails the test through a
// non-fatal check and then yields an empty dictionary, so the caller goes on with default options.
engine::GenericValue::Dict Options(const std::string& json) {
  std::optional<engine::GenericValue> value = engine::JSONReader::Read(json);
  EXPECT_TRUE(value && value->is_dict()) << json;
  return value && value->is_dict() ? std::move(value->GetDict())
                                   : engine::GenericValue::Dict();
}

TEST(WebContentsPreferencesTest, SandboxAndPowersFollowTheOptions) {
  // One option set and what must come out of it. `node` is the value in the page record, which
  // stays true for a sandboxed page, while `node_in_workers` is the switch, which the sandbox
  // withholds.
  struct Case {
    const char* options;
    bool sandboxed;
    bool node;
    bool isolation;
    bool web_security;
    bool insecure_content;
    // The renderer's switch that gives its workers Node.
    bool node_in_workers = false;
  };
  // clang-format off
  const Case kCases[] = {
      {"{}",                                         true,  false, true,  true,  false},
      {R"({"node": true})",                          false, true,  true,  true,  false},
      {R"({"node": true, "sandbox": true})",         true,  true,  true,  true,  false},
      {R"({"nodeInWorkers": true})",                 false, false, true,  true,  false, true},
      // A sandboxed renderer runs no Node, in its workers neither.
      {R"({"nodeInWorkers": true, "sandbox": true})",
                                                     true,  false, true,  true,  false, false},
      {R"({"sandbox": false})",                      false, false, true,  true,  false},
      {R"({"isolation": false})",                    true,  false, false, true,  false},
      {R"({"webSecurity": false})",                  true,  false, true,  false, true},
      {R"({"webSecurity": false, "allowRunningInsecureContent": false})",
                                                     true,  false, true,  false, false},
      // A value of the wrong type counts as absent.
      {R"({"node": "yes", "sandbox": 0, "isolation": null})",
                                                     true,  false, true,  true,  false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Names the option text in failure messages, since the cases share the same checks.
    SCOPED_TRACE(c.options);
    WebContentsPreferences preferences(Options(c.options));
    EXPECT_EQ(preferences.IsSandboxed(), c.sandboxed);
    PagePreferencesRecord record = preferences.ToPageRecord();
    EXPECT_EQ(record.sandboxed, c.sandboxed);
    EXPECT_EQ(record.node_in_pages, c.node);
    EXPECT_EQ(record.run_in_isolated_world, c.isolation);
    engine::EngineWebPreferences engine_preferences;
    preferences.ApplyToEngine(&engine_preferences);
    EXPECT_EQ(engine_preferences.web_security_enabled, c.web_security);
    EXPECT_EQ(engine_preferences.allow_running_insecure_content,
              c.insecure_content);
    // The renderer reads the same record back from the engine's preferences.
    std::optional<PagePreferencesRecord> carried =
        DecodePagePreferences(engine_preferences.embedder_preferences);
    // Has to be fatal, because the next check dereferences `carried`.
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(*carried, record);
    // FindBool() gives an optional, so a missing key would fail here even where `sandboxed` is
    // false.
    EXPECT_EQ(preferences.last_preferences().FindBool(page_options::kSandbox),
              c.sandboxed);
    engine::ProcessCommandLine command_line(
        engine::ProcessCommandLine::kNoProgram);
    preferences.AppendRendererSwitches(&command_line);
    EXPECT_EQ(command_line.HasSwitch(kNodeInWorkersSwitch), c.node_in_workers);
  }
}

TEST(WebContentsPreferencesTest, ColourPreloadAndMergeRules) {
  // A colour text wins over transparent; transparent alone is colour 0.
  EXPECT_EQ(WebContentsPreferences(
                Options(R"({"transparent": true, "backgroundColor": "#ff0000"})"))
                .background_color(),
            0xFFFF0000u);
  // Colour 0 is a set value, not an absent one; the empty options below leave the optional unset.
  EXPECT_EQ(WebContentsPreferences(Options(R"({"transparent": true})"))
                .background_color(),
            0u);
  EXPECT_FALSE(WebContentsPreferences(Options("{}")).background_color());

  // Only an absolute preload path is taken.
  EXPECT_EQ(WebContentsPreferences(Options(R"({"preload": "/app/p.js"})"))
                .ToPageRecord()
                .preload_path,
            "/app/p.js");
  // The relative path is logged and dropped, which leaves the empty default.
  EXPECT_EQ(WebContentsPreferences(Options(R"({"preload": "p.js"})"))
                .ToPageRecord()
                .preload_path,
            "");

  // Merging forgets the earlier options.
  WebContentsPreferences preferences(
      Options(R"({"node": true, "blockNewWindows": true})"));
  EXPECT_TRUE(preferences.block_new_windows());
  preferences.Merge(Options(R"({"isolation": false})"));
  EXPECT_FALSE(preferences.block_new_windows());
  // The first options had `node` true and so no sandbox; the sandbox is back on because `node` was
  // forgotten and `sandbox` was never given.
  EXPECT_TRUE(preferences.IsSandboxed());
  EXPECT_FALSE(preferences.ToPageRecord().run_in_isolated_world);
}

TEST(WebContentsPreferencesTest, ScopedRecordForContentsBeingMadeNests) {
  WebContentsPreferences outer(Options("{}"));
  WebContentsPreferences inner(Options("{}"));
  EXPECT_EQ(WebContentsPreferences::ForContentsBeingMade(), nullptr);
  {
    ScopedNewContentsPreferences outer_scope(&outer);
    {
      ScopedNewContentsPreferences inner_scope(&inner);
      EXPECT_EQ(WebContentsPreferences::ForContentsBeingMade(), &inner);
    }
    // Ending the inner scope brings back the outer record rather than null.
    EXPECT_EQ(WebContentsPreferences::ForContentsBeingMade(), &outer);
  }
  EXPECT_EQ(WebContentsPreferences::ForContentsBeingMade(), nullptr);
}

}  // namespace
}  // namespace vornelle
