// A script spelling provider's requests and answers: which answer reaches
// which request's completion, and what an answer reports.
#include "renderer/spell_check_requests.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/utf_string_conversions.h"
#include "engine/content/renderer/spellcheck_word_iterator.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

// Logs how request `name` ended: "name: start+length ..." when finished,
// "name cancelled", or "name dropped" when destroyed without either.
class LoggingCompletion : public engine::TextCheckCompletion {
 public:
  LoggingCompletion(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  ~LoggingCompletion() override {
    if (!ended_)
      log_->push_back(name_ + " dropped");
  }
  void DidFinishCheckingText(
      const std::vector<engine::TextCheckResult>& results) override {
    std::string entry = name_ + ":";
    for (const engine::TextCheckResult& result : results) {
      entry += " " + std::to_string(result.location) + "+" +
               std::to_string(result.length);
    }
    End(entry);
  }
  void DidCancelCheckingText() override { End(name_ + " cancelled"); }

 private:
  void End(std::string entry) {
    EXPECT_FALSE(ended_) << name_ << " ended twice";
    ended_ = true;
    log_->push_back(std::move(entry));
  }
  std::string name_;
  std::vector<std::string>* log_;
  bool ended_ = false;
};

class SpellCheckRequestsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(attributes_.SetDefaultLanguage("en-US"));
    ASSERT_TRUE(words_.Initialize(&attributes_, true));
    ASSERT_TRUE(parts_.Initialize(&attributes_, false));
  }

  // Starts request `name` for `text`; the words the provider is asked about.
  uint64_t Start(SpellCheckRequests& requests,
                 const std::string& name,
                 const char16_t* text,
                 std::vector<std::string>* asked = nullptr) {
    const uint64_t id =
        requests.Start(text, std::make_unique<LoggingCompletion>(name, &log_));
    std::optional<std::vector<std::u16string>> words =
        requests.CollectWords(words_, parts_);
    EXPECT_TRUE(words);
    if (asked && words) {
      asked->clear();
      for (const std::u16string& word : *words)
        asked->push_back(engine::UTF16ToUTF8(word));
    }
    return id;
  }

  std::vector<std::string> log_;
  engine::SpellcheckCharAttributes attributes_;
  engine::SpellcheckWordIterator words_;
  engine::SpellcheckWordIterator parts_;
};

TEST_F(SpellCheckRequestsTest, AnswersReachOnlyTheRequestTheyAnswer) {
  // Two requests, "a" for "helo" and "b" for "wrold", each answered with
  // its own word; the steps run in order, each answer says whether it was
  // applied.
  enum Step { kStartA, kStartB, kAnswerA, kAnswerB, kCancel };
  struct Case {
    const char* label;
    std::vector<Step> steps;
    std::vector<bool> applied;  // one per answer step
    std::vector<std::string> log;
  };
  // clang-format off
  const Case kCases[] = {
      {"in order", {kStartA, kAnswerA, kStartB, kAnswerB}, {true, true},
       {"a: 0+4", "b: 0+5"}},
      // The newer request cancels the older; the older's late answer is
      // stale and never lands on the newer one.
      {"stale after the newer", {kStartA, kStartB, kAnswerB, kAnswerA},
       {true, false}, {"a cancelled", "b: 0+5"}},
      {"out of order", {kStartA, kStartB, kAnswerA, kAnswerB},
       {false, true}, {"a cancelled", "b: 0+5"}},
      {"after cancel", {kStartA, kCancel, kAnswerA}, {false},
       {"a cancelled"}},
      {"answered twice", {kStartA, kAnswerA, kAnswerA}, {true, false},
       {"a: 0+4"}},
      {"never answered", {kStartA}, {}, {"a dropped"}},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.label);
    log_.clear();
    std::vector<bool> applied;
    {
      SpellCheckRequests requests;
      uint64_t a = 0;
      uint64_t b = 0;
      for (Step step : test.steps) {
        switch (step) {
          case kStartA:
            a = Start(requests, "a", u"helo");
            break;
          case kStartB:
            b = Start(requests, "b", u"wrold");
            break;
          case kAnswerA:
            applied.push_back(requests.Answer(a, {u"helo"}));
            break;
          case kAnswerB:
            applied.push_back(requests.Answer(b, {u"wrold"}));
            break;
          case kCancel:
            requests.CancelPending();
            break;
        }
      }
    }
    EXPECT_EQ(applied, test.applied);
    EXPECT_EQ(log_, test.log);
  }
}

TEST_F(SpellCheckRequestsTest, WhatAnAnswerReports) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> asked;
    std::unordered_set<std::u16string> misspelled;
    std::string reported;
  };
  // clang-format off
  const Case kCases[] = {
      // A word twice is asked once and reported twice.
      {u"teh cat teh", {"cat", "teh"}, {u"teh"}, "r: 0+3 8+3"},
      // Words the provider names that were not asked about are ignored.
      {u"good text", {"good", "text"}, {u"bad", u"worse"}, "r:"},
      // A contraction is reported only with one of its parts.
      {u"don't go", {"don", "don't", "go", "t"}, {u"don't"}, "r:"},
      {u"don't go", {"don", "don't", "go", "t"}, {u"don't", u"t"}, "r: 0+5"},
      {u"dnn't go", {"dnn", "dnn't", "go", "t"}, {u"dnn"}, "r:"},
      // Sorted by code unit, capitals first.
      {u"b A a B", {"A", "B", "a", "b"}, {u"B", u"a"}, "r: 4+1 6+1"},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(engine::UTF16ToUTF8(test.text));
    log_.clear();
    SpellCheckRequests requests;
    std::vector<std::string> asked;
    const uint64_t id = Start(requests, "r", test.text, &asked);
    EXPECT_EQ(asked, test.asked);
    EXPECT_TRUE(requests.Answer(id, test.misspelled));
    EXPECT_EQ(log_, std::vector<std::string>{test.reported});
    EXPECT_EQ(requests.pending_id(), 0u);
  }
}

TEST_F(SpellCheckRequestsTest, VerdictsCoverTheWordsAsked) {
  SpellCheckRequests requests;
  const uint64_t first = Start(requests, "first", u"helo there");
  ASSERT_TRUE(requests.Answer(first, {u"helo", u"elsewhere"}));
  EXPECT_EQ(requests.Verdict(u"helo"), true);
  EXPECT_EQ(requests.Verdict(u"there"), false);
  EXPECT_EQ(requests.Verdict(u"elsewhere"), std::nullopt);
  // A later answer changes its mind; a stale one changes nothing.
  const uint64_t second = Start(requests, "second", u"helo");
  const uint64_t third = Start(requests, "third", u"there");
  EXPECT_FALSE(requests.Answer(second, {}));
  EXPECT_EQ(requests.Verdict(u"helo"), true);
  ASSERT_TRUE(requests.Answer(third, {u"there"}));
  EXPECT_EQ(requests.Verdict(u"there"), true);
}

TEST_F(SpellCheckRequestsTest, IteratorsMissingForTheLanguageCancel) {
  // Made for a language ICU has no script for, neither iterator exists.
  engine::SpellcheckCharAttributes unknown;
  EXPECT_FALSE(unknown.SetDefaultLanguage("qqq"));
  engine::SpellcheckWordIterator words;
  engine::SpellcheckWordIterator parts;
  EXPECT_FALSE(words.Initialize(&unknown, true));
  EXPECT_FALSE(parts.Initialize(&unknown, false));
  // Only the contraction iterator missing counts too.
  engine::SpellcheckWordIterator made;
  ASSERT_TRUE(made.Initialize(&attributes_, true));
  struct Case {
    const char* label;
    engine::SpellcheckWordIterator* words;
    engine::SpellcheckWordIterator* parts;
  };
  const Case kCases[] = {
      {"neither iterator", &words, &parts},
      {"no contraction iterator", &made, &parts},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.label);
    log_.clear();
    SpellCheckRequests requests;
    const uint64_t id = requests.Start(
        u"helo", std::make_unique<LoggingCompletion>("r", &log_));
    EXPECT_FALSE(requests.CollectWords(*test.words, *test.parts));
    EXPECT_EQ(log_, std::vector<std::string>{"r cancelled"});
    EXPECT_EQ(requests.pending_id(), 0u);
    // A late answer finds nothing.
    EXPECT_FALSE(requests.Answer(id, {u"helo"}));
  }
}

}  // namespace
}  // namespace vornelle
