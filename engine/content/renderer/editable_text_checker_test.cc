// When the checker of a frame's editable fields asks its client, and which
// answers become a field's misspelling markers.
#include "engine/content/renderer/editable_text_checker.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/test/task_environment.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_text_field.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Keeps every request with its completion.
class RecordingClient : public TextCheckClient {
 public:
  struct Request {
    std::u16string text;
    std::unique_ptr<TextCheckCompletion> completion;
  };
  void RequestCheckingOfText(
      const std::u16string& text,
      std::unique_ptr<TextCheckCompletion> completion) override {
    requests.push_back(Request{text, std::move(completion)});
  }
  void CancelAllPendingRequests() override { ++cancel_all_calls; }

  std::vector<Request> requests;
  int cancel_all_calls = 0;
};

TextCheckResult Spelling(int32_t location, int32_t length) {
  TextCheckResult result;
  result.location = location;
  result.length = length;
  return result;
}

class EditableTextCheckerTest : public testing::Test {
 protected:
  EditableTextCheckerTest() {
    document_ = DomDocument::Create("https://example.test/");
    root_ = document_->CreateElement("html");
    document_->AppendChild(root_.get());
    document_->set_editing_observer(&checker_);
    checker_.SetClient(&client_);
  }
  ~EditableTextCheckerTest() override { checker_.SetClient(nullptr); }

  // A connected field made from `tag` with `attributes` (name, value).
  DomElement* AddField(
      const char* tag,
      std::vector<std::pair<const char*, const char*>> attributes = {}) {
    scoped_refptr<DomElement> element = document_->CreateElement(tag);
    for (const auto& [name, value] : attributes)
      element->SetAttribute(name, value);
    root_->AppendChild(element.get());
    return element.get();
  }
  // The user typed `text` as the field's whole value.
  void Type(DomElement* element, const std::u16string& text) {
    DomTextField* field = DomTextField::From(element);
    field->SetValue(text);
    field->MarkUserEdit();
  }
  void Wait() {
    task_environment_.FastForwardBy(EditableTextChecker::kCheckDelay);
  }

  test::TaskEnvironment task_environment_{
      test::TaskEnvironment::TimeSource::kMockTime};
  scoped_refptr<DomDocument> document_;
  scoped_refptr<DomElement> root_;
  RecordingClient client_;
  EditableTextChecker checker_;
};

TEST_F(EditableTextCheckerTest, TheLastEditOfAFieldIsCheckedOnceItRests) {
  DomElement* field = AddField("textarea");
  Type(field, u"h");
  task_environment_.FastForwardBy(EditableTextChecker::kCheckDelay / 2);
  Type(field, u"helo");
  task_environment_.FastForwardBy(EditableTextChecker::kCheckDelay / 2);
  EXPECT_TRUE(client_.requests.empty());
  Wait();
  ASSERT_EQ(client_.requests.size(), 1u);
  EXPECT_EQ(client_.requests[0].text, u"helo");
  client_.requests[0].completion->DidFinishCheckingText({Spelling(0, 4)});
  EXPECT_EQ(EditableTextChecker::MarkersOf(field),
            (std::vector<SpellingMarker>{{0, 4}}));
  // Text that script set afterwards has no markers of the old text.
  DomTextField::From(field)->SetValue(u"hello");
  EXPECT_TRUE(EditableTextChecker::MarkersOf(field).empty());
}

TEST_F(EditableTextCheckerTest, WhichFieldsAreChecked) {
  struct Case {
    const char* tag;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool checked;
  };
  // clang-format off
  const Case kCases[] = {
      {"textarea", {}, true},
      {"input", {}, true},
      {"input", {{"type", "Search"}}, true},
      {"input", {{"type", "password"}}, false},
      {"input", {{"type", "email"}}, false},
      {"textarea", {{"readonly", ""}}, false},
      {"textarea", {{"disabled", ""}}, false},
      {"textarea", {{"spellcheck", "false"}}, false},
      {"textarea", {{"spellcheck", "TRUE"}}, true},
      // A value that is neither leaves it on.
      {"textarea", {{"spellcheck", "maybe"}}, true},
  };
  // clang-format on
  for (const Case& test : kCases) {
    SCOPED_TRACE(std::string(test.tag) + " " +
                 (test.attributes.empty() ? "" : test.attributes[0].first));
    client_.requests.clear();
    DomElement* field = AddField(test.tag, test.attributes);
    Type(field, u"words");
    Wait();
    EXPECT_EQ(client_.requests.size(), test.checked ? 1u : 0u);
  }
}

TEST_F(EditableTextCheckerTest, AnswersThatNoLongerFitAreDropped) {
  DomElement* field = AddField("textarea");
  // Asked for "one tow", answered after the next edit: stale.
  Type(field, u"one tow");
  Wait();
  Type(field, u"one tow three");
  client_.requests[0].completion->DidFinishCheckingText({Spelling(4, 3)});
  EXPECT_TRUE(EditableTextChecker::MarkersOf(field).empty());
  Wait();
  ASSERT_EQ(client_.requests.size(), 2u);
  // Findings outside the text, overlapping ones and grammar are dropped;
  // the rest is kept in text order.
  TextCheckResult grammar = Spelling(0, 3);
  grammar.kind = TextCheckResultKind::kGrammar;
  client_.requests[1].completion->DidFinishCheckingText(
      {Spelling(8, 5), Spelling(4, 3), Spelling(5, 1), Spelling(-1, 2),
       Spelling(12, 2), Spelling(2, 0), Spelling(0x7FFFFFFF, 0x7FFFFFFF),
       grammar});
  EXPECT_EQ(EditableTextChecker::MarkersOf(field),
            (std::vector<SpellingMarker>{{4, 3}, {8, 5}}));
  // A second answer to the same request changes nothing.
  client_.requests[1].completion->DidFinishCheckingText({Spelling(0, 3)});
  EXPECT_EQ(EditableTextChecker::MarkersOf(field).size(), 2u);
}

TEST_F(EditableTextCheckerTest, ADocumentThatGoesTakesItsChecksAlong) {
  DomElement* field = AddField("textarea");
  // Nothing waits: the client's other frames keep their requests.
  checker_.DocumentReleased();
  EXPECT_EQ(client_.cancel_all_calls, 0);
  Type(field, u"teh");
  Wait();
  ASSERT_EQ(client_.requests.size(), 1u);
  checker_.DocumentReleased();
  EXPECT_EQ(client_.cancel_all_calls, 1);
  client_.requests[0].completion->DidFinishCheckingText({Spelling(0, 3)});
  EXPECT_TRUE(EditableTextChecker::MarkersOf(field).empty());
  // A request the client drops unanswered is over too.
  Type(field, u"teh cat");
  Wait();
  ASSERT_EQ(client_.requests.size(), 2u);
  client_.requests[1].completion.reset();
  checker_.DocumentReleased();
  EXPECT_EQ(client_.cancel_all_calls, 1);
  // A check scheduled for a document that was shut is not made.
  Type(field, u"later");
  document_->Shut();
  Wait();
  EXPECT_EQ(client_.requests.size(), 2u);
}

TEST_F(EditableTextCheckerTest, NoClientNoCheck) {
  checker_.SetClient(nullptr);
  DomElement* field = AddField("textarea");
  Type(field, u"teh");
  Wait();
  EXPECT_FALSE(field->spelling_state());
  // A client set later checks from the next edit.
  checker_.SetClient(&client_);
  Type(field, u"teh cat");
  Wait();
  ASSERT_EQ(client_.requests.size(), 1u);
  EXPECT_EQ(client_.requests[0].text, u"teh cat");
}

}  // namespace
}  // namespace engine
