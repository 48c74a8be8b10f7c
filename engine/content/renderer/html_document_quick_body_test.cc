// Whole documents whose body is plain markup: the body's content is read the
// linear way and the rest by gumbo, which must give the tree, and the client
// calls in the order, that gumbo alone gives; markup where that cannot be
// told is left to gumbo.
#include <random>
#include <string>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_replay.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Every node with its depth, kind, name, attributes and data; and each
// client call in order.
class RecordingClient : public HtmlReplayClient {
 public:
  void DidInsertNode(HtmlReplay*, DomNode* node) override {
    calls += "+" + Describe(node) + "\n";
  }
  void DidFinishElement(HtmlReplay*, DomElement* element) override {
    calls += "-" + element->local_name() + "\n";
  }
  void DidFinishReplay(HtmlReplay*) override { calls += "end\n"; }

  static std::string Describe(const DomNode* node) {
    if (const DomElement* element = node->AsElement()) {
      std::string out = "<" + std::to_string(int(element->name_space())) +
                        ":" + element->local_name();
      for (const DomAttribute& attribute : element->attributes())
        out += " " + attribute.name + "=[" + attribute.value + "]";
      return out + ">";
    }
    return std::to_string(int(node->type())) + "[" + node->data() + "]";
  }

  std::string calls;
};

std::string DumpTree(const DomNode* root) {
  std::string out;
  for (const DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    size_t depth = 0;
    for (const DomNode* up = node->parent(); up != root; up = up->parent())
      ++depth;
    out += std::string(depth, ' ') + RecordingClient::Describe(node) + "\n";
  }
  return out;
}

struct Parsed {
  std::string tree;
  std::string calls;
  bool quick;
};

Parsed Parse(const std::string& html, HtmlReplay::BodyParsing way) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  RecordingClient client;
  HtmlReplay replay(document, html, &client, way);
  EXPECT_TRUE(replay.Run());
  return {DumpTree(document.get()), client.calls, replay.body_read_quickly()};
}

// Both ways agree; gives whether the quick way was taken.
bool ExpectSameAsGumbo(const std::string& html) {
  Parsed quick = Parse(html, HtmlReplay::BodyParsing::kQuickWhereSound);
  Parsed full = Parse(html, HtmlReplay::BodyParsing::kFull);
  EXPECT_FALSE(full.quick);
  EXPECT_EQ(quick.tree, full.tree) << html;
  EXPECT_EQ(quick.calls, full.calls) << html;
  return quick.quick;
}

TEST(HtmlDocumentQuickBodyTest, PlainBodiesAreReadQuicklyAndOthersByGumbo) {
  struct Case {
    const char* html;
    bool quick;
  };
  // clang-format off
  const Case kCases[] = {
      {"<!doctype html><html><head><title>t</title></head><body>"
       "<div id=a><p>x &amp; <b>y</b></p><img src=i><x-card>z</x-card>"
       "<!-- c --></div>\n</body>\n<!-- after -->\n</html>\n<!-- end -->", true},
      {"<body class='a>b' data-x=\"1\"><span>s</span></body>", true},
      {"<BODY><DIV>up</DIV></BODY >", true},
      {"<head><title>t</title></head>\n<body>\n  <i>x</i>\n</body>", true},
      {"<body>\r\n<div>\r\nline\r</div>\r\n</body>\r\n", true},
      // Left open at the end of the input.
      {"<body><div><span>open", true},
      {"<body>", true},
      {"<body>text only", true},
      // No body start tag: the body is made before the first element.
      {"<!doctype html><div><p>x</p></div>", true},
      {"<title>t</title>\n<div id=a>x</div>\n", true},
      {"<html><head><script>s()</script></head><span>a</span></html>", true},
      {"<!-- c --> <b>x</b>", true},
      {"<head><script>x = '<div>' + '<body>'</script></head><div>y</div>", true},
      {"<style>a<b{}</style><!-- <i> --><title><i></title><i>y</i>", true},
      {"x<div>y</div>", false},
      {"<meta charset=utf-8>text<div>y</div>", false},
      {"<table><tr><td>x</td></tr></table>", false},
      // The tag found is not what made the body.
      {"<!-- <body> --><!--<body>--><!--<body>--><!--<body>--><body>x", true},
      {"<script>var s = '<body>';</script><p>x", true},
      {"<p>before<body><i>x</i>", false},
      {"<template><body><i>x</i></template>", false},
      {"<head><script>var s = '<body>';</script></head><body><i>x</i>", true},
      {"<!-- <body> --><body><i>x</i>", true},
      // Content or ends the quick way does not take.
      {"<body><table><tr><td>x</table>", false},
      {"<body><p><div>implied end</div>", false},
      {"<body><b><i>misnested</b></i>", false},
      {"<body><div>open</div><div></body> trailing", false},
      {"<body><div>x</div><frameset></frameset>", false},
      {"<body>text ends\n</body>", true},
      {"<body>text ends\n</body>\n", false},
      {"<body><div>x</div></body><p>after", false},
      {"<body><div>x</div><!--> abrupt -->", false},
      {"<body><div>x</div>\x01", false},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(ExpectSameAsGumbo(c.html), c.quick);
  }
}

// Random plainly nested bodies in documents with various heads and ends.
TEST(HtmlDocumentQuickBodyTest, RandomPlainBodiesGiveGumbosTree) {
  std::mt19937 random(20261227);
  const std::vector<std::string> kTags = {
      "div", "span", "p",    "a",   "li",       "ul", "section", "h2",
      "b",   "i",    "code", "em",  "x-widget", "q",  "label",   "strong"};
  const std::vector<std::string> kVoids = {"br", "img", "wbr", "hr"};
  const std::vector<std::string> kTexts = {
      "text", " ", "\n", "a &amp; b", "&lt;&gt;", "&#65;&#x42;", "é",
      "a < b", "&nbsp;", "x & y", "\t"};
  const std::vector<std::string> kHeads = {
      "", "<!doctype html>", "<!doctype html><html lang=en>",
      "<html><head><title>t</title><style>b{}</style></head>",
      "<head><meta charset=utf-8></head>\n"};
  const std::vector<std::string> kEnds = {
      "", "</body>", "</body></html>", "\n</body>\n</html>\n",
      "<!-- c --></body><!-- d --> </html> <!-- e -->"};
  auto pick = [&](const std::vector<std::string>& list) {
    return list[random() % list.size()];
  };
  int quick = 0;
  for (int round = 0; round < 400; ++round) {
    std::string body;
    std::vector<std::string> open;
    const int steps = 1 + int(random() % 40);
    for (int step = 0; step < steps; ++step) {
      switch (random() % 6) {
        case 0:
        case 1: {
          std::string tag = pick(kTags);
          body += "<" + tag;
          if (random() % 3 == 0)
            body += " class=\"c" + std::to_string(random() % 3) + "\"";
          if (random() % 4 == 0)
            body += " title='t &amp; " + std::to_string(step) + "'";
          body += ">";
          open.push_back(tag);
          break;
        }
        case 2:
          if (!open.empty()) {
            body += "</" + open.back() + ">";
            open.pop_back();
          }
          break;
        case 3:
          body += "<" + pick(kVoids) + ">";
          break;
        case 4:
          body += "<!--" + std::to_string(step) + "-->";
          break;
        case 5:
          body += pick(kTexts);
          break;
      }
    }
    const bool close_all = random() % 4 != 0;
    while (close_all && !open.empty()) {
      body += "</" + open.back() + ">";
      open.pop_back();
    }
    std::string html = pick(kHeads) + (random() % 3 ? "<body>" : "") + body +
                       pick(kEnds);
    SCOPED_TRACE(html);
    quick += ExpectSameAsGumbo(html);
  }
  // Most of them are plain enough (the rest fall back, which is checked
  // above too).
  EXPECT_GT(quick, 100);
}

}  // namespace
}  // namespace engine
