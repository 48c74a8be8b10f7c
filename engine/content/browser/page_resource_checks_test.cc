// The main process's checks of reported icon candidates and theme colours:
// what a renderer sends passes, each broken limit is refused.
#include "engine/content/browser/page_resource_checks.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace engine {
namespace {

// Feeds both checks records built in memory and looks only at whether the result is null, not at
// its text. The icon cases form a table: each starts from a fresh record that passes, applies one
// change and states whether the result is still accepted, so a wrong outcome points at that
// change. The colour cases call their check directly.
FaviconCandidatesRecord OneIcon() {
  FaviconCandidate icon;
  icon.url = "https://host.test/icon.png";
  icon.mime_type = "image/png";
  icon.sizes = {{16, 16}, {0, 0}};
  return FaviconCandidatesRecord{1, {icon}};
}

TEST(PageResourceChecksTest, IconCandidates) {
  // clang-format off
  const struct {
    const char* name;
    // Edits the record in place; each case gets its own, so changes do not add up.
    std::function<void(FaviconCandidatesRecord&)> change;
    bool accepted;
  } kCases[] = {
      {"as sent", [](FaviconCandidatesRecord&) {}, true},
      {"none", [](FaviconCandidatesRecord& r) { r.candidates.clear(); }, true},
      {"data URL", [](FaviconCandidatesRecord& r) {
         r.candidates[0].url = "data:image/png;base64,AAAA"; }, true},
      {"at the limit", [](FaviconCandidatesRecord& r) {
         // Fills the list to exactly the limit; the next case adds one more, which pins the
         // comparison to "greater than".
         r.candidates.resize(kMaxFaviconCandidates, r.candidates[0]); }, true},
      {"past the limit", [](FaviconCandidatesRecord& r) {
         r.candidates.resize(kMaxFaviconCandidates + 1, r.candidates[0]); }, false},
      {"empty URL", [](FaviconCandidatesRecord& r) { r.candidates[0].url.clear(); }, false},
      {"invalid URL", [](FaviconCandidatesRecord& r) {
         r.candidates[0].url = "no url"; }, false},
      {"javascript URL", [](FaviconCandidatesRecord& r) {
         r.candidates[0].url = "javascript:alert(1)"; }, false},
      {"long URL", [](FaviconCandidatesRecord& r) {
         // The base URL is not empty, so this many more characters exceed the limit whatever its
         // value.
         r.candidates[0].url += std::string(kMaxFaviconUrlBytes, 'a'); }, false},
      {"no type", [](FaviconCandidatesRecord& r) {
         r.candidates[0].icon_type = FaviconIconType::kInvalid; }, false},
      {"long type text", [](FaviconCandidatesRecord& r) {
         r.candidates[0].mime_type.assign(kMaxFaviconTypeBytes + 1, 'x'); }, false},
      {"many sizes", [](FaviconCandidatesRecord& r) {
         // The added sizes are valid in themselves, so only their number can be refused.
         r.candidates[0].sizes.resize(kMaxFaviconSizes + 1, {1, 1}); }, false},
      {"half a size", [](FaviconCandidatesRecord& r) {
         r.candidates[0].sizes[0] = {16, 0}; }, false},
      {"negative size", [](FaviconCandidatesRecord& r) {
         r.candidates[0].sizes[0] = {-1, -1}; }, false},
  };
  // clang-format on
  for (const auto& c : kCases) {
    FaviconCandidatesRecord record = OneIcon();
    c.change(record);
    EXPECT_EQ(CheckFaviconCandidates(record) == nullptr, c.accepted) << c.name;
  }
}

TEST(PageResourceChecksTest, ThemeColours) {
  EXPECT_EQ(CheckThemeColor(ThemeColorRecord{1, true, 0xFF336699u}), nullptr);
  // Colour 0 is a legal value while has_color is set.
  EXPECT_EQ(CheckThemeColor(ThemeColorRecord{1, true, 0}), nullptr);
  EXPECT_EQ(CheckThemeColor(ThemeColorRecord{1, false, 0}), nullptr);
  EXPECT_NE(CheckThemeColor(ThemeColorRecord{1, false, 0xFF000000u}), nullptr);
}

}  // namespace
}  // namespace engine
