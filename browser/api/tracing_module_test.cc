// Tracing: the dictionary form of a trace configuration, and the JSON trace
// written for recorded events read back as JSON.
#include "browser/api/tracing_module.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/json_reader.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Checks the module's two pure conversions without starting a recording. A table of dictionaries
// goes through TraceConfigFromDict, and each result is compared with the filter text it should
// give, or with nullopt for a refusal. The second test fills two events by hand, writes them with
// WriteTraceEventsJson and reads the text back with JSONReader, so it checks parsed fields and not
// the exact layout of the text.
engine::GenericValue::List Strings(std::initializer_list<const char*> items) {
  engine::GenericValue::List list;
  for (const char* item : items)
    list.Append(engine::GenericValue(item));
  return list;
}

TEST(TraceConfigTest, DictionaryForm) {
  struct Case {
    const char* what;
    engine::GenericValue::Dict dict;
    std::optional<std::string> filter;
  };
  std::vector<Case> cases;
  // Absent keys are no error: the result is a configuration with an empty filter, not nullopt.
  cases.push_back({"empty: everything", {}, ""});
  {
    engine::GenericValue::Dict dict;
    dict.Set("included_categories",
             engine::GenericValue(Strings({"vornelle", "ipc"})));
    dict.Set("excluded_categories", engine::GenericValue(Strings({"net"})));
    // Included names come first as they are, then excluded ones behind a dash, all joined by
    // commas.
    cases.push_back({"both lists", std::move(dict), "vornelle,ipc,-net"});
  }
  {
    engine::GenericValue::Dict dict;
    // The comma separates patterns in the filter, so "a,b" would turn into two of them.
    dict.Set("included_categories", engine::GenericValue(Strings({"a,b"})));
    cases.push_back({"a comma inside a name", std::move(dict), std::nullopt});
  }
  {
    engine::GenericValue::Dict dict;
    dict.Set("excluded_categories", engine::GenericValue(Strings({"-x"})));
    cases.push_back({"a leading dash", std::move(dict), std::nullopt});
  }
  {
    engine::GenericValue::Dict dict;
    dict.Set("included_categories", "vornelle");
    cases.push_back({"not a list", std::move(dict), std::nullopt});
  }
  {
    engine::GenericValue::Dict dict;
    dict.Set("record_mode", 3);
    cases.push_back(
        {"a mode that is not a string", std::move(dict), std::nullopt});
  }
  for (const Case& test_case : cases) {
    std::optional<TraceConfig> config = TraceConfigFromDict(test_case.dict);
    // This has to stop the test on a mismatch, because the filter is dereferenced below whenever a
    // configuration came back.
    ASSERT_EQ(config.has_value(), test_case.filter.has_value())
        << test_case.what;
    if (config) {
      EXPECT_EQ(config->category_filter, *test_case.filter) << test_case.what;
    }
  }
}

TEST(TraceJsonTest, EventsParseBackWithTheirFields) {
  std::vector<engine::TraceEvent> events(2);
  events[0].phase = engine::TraceEvent::kPhaseBegin;
  events[0].category = "vornelle";
  // Quote, backslash and newline all need escaping inside a JSON string.
  events[0].name = "Quote \" and \\ and \n";
  // Too large for 32 bits but below 2^53, so it passes through a double unchanged.
  events[0].timestamp_us = 1234567890123;
  events[0].process_id = 42;
  events[0].thread_id = 43;
  events[0].args = {{"count", int64_t{7}},
                    {"ratio", 0.5},
                    {"flag", true},
                    {"text", std::string("t")},
                    {"nan", std::nan("")}};
  events[1].phase = engine::TraceEvent::kPhaseEnd;
  events[1].category = "vornelle";
  events[1].name = events[0].name;
  const std::string json = WriteTraceEventsJson(events);
  std::optional<engine::GenericValue> parsed = engine::JSONReader::Read(json);
  ASSERT_TRUE(parsed) << json;
  const engine::GenericValue::List* list =
      parsed->GetDict().FindList("traceEvents");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const engine::GenericValue::Dict& first = (*list)[0].GetDict();
  EXPECT_EQ(*first.FindString("name"), events[0].name);
  EXPECT_EQ(*first.FindString("ph"), "B");
  EXPECT_EQ(*first.FindString("cat"), "vornelle");
  EXPECT_EQ(first.Find("ts")->GetDouble(), 1234567890123.0);
  EXPECT_EQ(first.Find("pid")->GetInt(), 42);
  const engine::GenericValue::Dict* args = first.FindDict("args");
  ASSERT_TRUE(args);
  // Integer arguments are written as doubles, hence GetDouble for the int64_t 7.
  EXPECT_EQ(args->Find("count")->GetDouble(), 7);
  EXPECT_TRUE(args->Find("flag")->GetBool());
  // Only the type is checked, since the text std::to_string gives for NaN differs between
  // platforms.
  EXPECT_TRUE(args->Find("nan")->is_string());
  EXPECT_EQ(*(*list)[1].GetDict().FindString("ph"), "E");
}

}  // namespace
}  // namespace vornelle
