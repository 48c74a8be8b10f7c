// The native tree: structure changes and their errors, the id index, the
// title, cloning and the destruction of deep trees.
#include <string>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_shadow_root.h"
#include "engine/content/renderer/html_replay.h"
#include "engine/content/renderer/html_serializer.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

// Each test parses a small page or builds nodes by hand, changes the tree through the node
// methods, then checks the result by serialisation, status codes or lookups. Parse returns a
// document held only by the caller's reference, while ById hands out raw pointers into it. The two
// table-driven tests parse the page afresh for each row, so no row sees another's changes. The
// later tests drop references in a chosen order to pin down who keeps a node alive and what it
// reports once its document has gone.
scoped_refptr<DomDocument> Parse(std::string_view html) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  ParseHtmlDocument(document.get(), html);
  return document;
}

// The failure is recorded with EXPECT because ASSERT's bare return does not compile in a function
// that returns a value; the id is printed, and the null pointer still goes back to the caller. The
// result owns nothing, so it is good only while the tree or a reference holds the element.
DomElement* ById(DomDocument* document, const char* id) {
  DomElement* element = document->GetElementById(id);
  EXPECT_TRUE(element) << id;
  return element;
}

// Each case: an operation on a parsed document, the error it must give (or
// kNone) and the body's serialisation afterwards (unchanged on error).
struct TreeCase {
  const char* name;
  DomExceptionCode expected;
  const char* body_after;
  // A plain function pointer: the lambdas below capture nothing, so each one must find its nodes
  // through the document it is given.
  DomStatus (*operation)(DomDocument* document);
};

TEST(DomTreeTest, ChangesAndTheirErrors) {
  // The div a holds b, which holds the text x; the span c is a's sibling. The cases rely on
  // exactly these relations.
  constexpr char kPage[] =
      "<body><div id=a><p id=b>x</p></div><span id=c></span></body>";
  // clang-format off
  const TreeCase kCases[] = {
      {"append moves", DomExceptionCode::kNone,
       "<div id=\"a\"></div><span id=\"c\"><p id=\"b\">x</p></span>",
       [](DomDocument* d) {
         // The node is already in the tree, so appending must take it from its old parent first; a
         // is left empty.
         return ById(d, "c")->AppendChild(ById(d, "b")); }},
      {"insert before a sibling", DomExceptionCode::kNone,
       "<span id=\"c\"></span><div id=\"a\"><p id=\"b\">x</p></div>",
       [](DomDocument* d) {
         return d->body()->InsertBefore(ById(d, "c"), ById(d, "a")); }},
      {"insert before itself", DomExceptionCode::kNone,
       "<div id=\"a\"><p id=\"b\">x</p></div><span id=\"c\"></span>",
       [](DomDocument* d) {
         // Once c is taken out it cannot mark the place, so the insertion has to go by what
         // followed it, here nothing, and c ends where it began.
         return d->body()->InsertBefore(ById(d, "c"), ById(d, "c")); }},
      {"replace", DomExceptionCode::kNone,
       "<span id=\"c\"></span>",
       [](DomDocument* d) {
         // The new child is itself a sibling of the one replaced, so it leaves its old place as
         // well, and the body ends with c alone; b goes with a.
         return d->body()->ReplaceChild(ById(d, "c"), ById(d, "a")); }},
      {"fragment inserts its children", DomExceptionCode::kNone,
       "<div id=\"a\"><p id=\"b\">x</p></div><span id=\"c\"></span>"
       "<i></i><b></b>",
       [](DomDocument* d) {
         // The local reference keeps the fragment alive through the call. Its two children move
         // into the body, and the fragment itself leaves nothing in the serialisation.
         scoped_refptr<DomNode> f = ParseHtmlFragment(d, "body", "<i></i><b></b>");
         return d->body()->AppendChild(f.get()); }},
      {"ancestor into descendant", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         // Since a contains b, this would close the tree into a cycle.
         return ById(d, "b")->AppendChild(ById(d, "a")); }},
      {"node into itself", DomExceptionCode::kHierarchyRequestError, nullptr,
       [](DomDocument* d) {
         return ById(d, "a")->AppendChild(ById(d, "a")); }},
      {"child of a text node", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         // The first child of b is the text node x, which cannot have children.
         return ById(d, "b")->first_child()->AppendChild(ById(d, "c")); }},
      {"second document element", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         // The parsed page already has its html element. The temporary reference lives to the end
         // of the full expression, so the raw pointer is valid throughout the call.
         return d->AppendChild(d->CreateElement("div").get()); }},
      {"text under the document", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         return d->AppendChild(CreateDomText(d, "t").get()); }},
      {"document into an element", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) { return ById(d, "a")->AppendChild(d); }},
      {"doctype into an element", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         scoped_refptr<DomNode> t(new DomDocumentType(d, "html", "", ""));
         return ById(d, "a")->AppendChild(t.get()); }},
      {"reference not a child", DomExceptionCode::kNotFoundError, nullptr,
       [](DomDocument* d) {
         // The node b is in the document but its parent is a, not the body, so being a descendant
         // is not enough for a reference. The span c must stay where it was.
         return d->body()->InsertBefore(ById(d, "c"), ById(d, "b")); }},
      {"remove a non-child", DomExceptionCode::kNotFoundError, nullptr,
       [](DomDocument* d) { return d->body()->RemoveChild(ById(d, "b")); }},
      {"replace a non-child", DomExceptionCode::kNotFoundError, nullptr,
       [](DomDocument* d) {
         return d->body()->ReplaceChild(ById(d, "c"), ById(d, "b")); }},
      {"replace with an ancestor", DomExceptionCode::kHierarchyRequestError,
       nullptr,
       [](DomDocument* d) {
         // Here b really is a child of a, so the only ground for refusal is that the body contains
         // a.
         return ById(d, "a")->ReplaceChild(d->body(), ById(d, "b")); }},
  };
  // clang-format on
  const std::string original = SerializeHtmlChildren(Parse(kPage)->body());
  for (const TreeCase& test : kCases) {
    SCOPED_TRACE(test.name);
    scoped_refptr<DomDocument> document = Parse(kPage);
    DomStatus status = test.operation(document.get());
    EXPECT_EQ(status.code(), test.expected) << status.message();
    // Ties the two halves of a status together: success carries no message, and an error must
    // carry one.
    EXPECT_EQ(status.ok(), status.message().empty());
    // A null body_after selects the untouched page, so an error case also proves that the refused
    // operation changed nothing, not even by detaching the node first.
    EXPECT_EQ(SerializeHtmlChildren(document->body()),
              test.body_after ? test.body_after : original);
  }
}

TEST(DomTreeTest, IdIndexFollowsTheTree) {
  scoped_refptr<DomDocument> document =
      Parse("<div id=x class=first></div><div id=x class=second></div>");
  // Both divs have the id x, and the lookup must give the earlier one in tree order.
  DomElement* first = document->GetElementById("x");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->HasClass("first"));

  // Moving the first behind the second: tree order decides.
  document->body()->AppendChild(first);
  EXPECT_TRUE(document->GetElementById("x")->HasClass("second"));

  // Remove() drops the tree's reference, so without this one the pointer first would dangle in the
  // steps that follow.
  scoped_refptr<DomNode> held(first);
  first->Remove();
  // Taking out one holder of a shared id must not drop the entry of the other.
  EXPECT_TRUE(document->GetElementById("x")->HasClass("second"));
  document->GetElementById("x")->SetAttribute("id", "y");
  // The detached first element still carries the id x, but only connected elements may be found.
  EXPECT_EQ(document->GetElementById("x"), nullptr);
  EXPECT_TRUE(document->GetElementById("y"));

  // A detached element's id change is seen once it connects.
  ASSERT_TRUE(first->SetAttribute("id", "z").ok());
  EXPECT_EQ(document->GetElementById("z"), nullptr);
  document->body()->AppendChild(first);
  EXPECT_EQ(document->GetElementById("z"), first);
  // Removing the attribute has to clear the index entry even though the element stays connected.
  first->RemoveAttribute("id");
  EXPECT_EQ(document->GetElementById("z"), nullptr);
}

TEST(DomTreeTest, AttributesKeepOrderAndCaches) {
  scoped_refptr<DomDocument> document = Parse("<p B=1 a=2 class=' x  y '>");
  DomElement* p = document->body()->first_child()->AsElement();
  ASSERT_TRUE(p);
  // An ASSERT, since the checks below index into the list.
  ASSERT_EQ(p->attributes().size(), 3u);
  // Names are lowercased and keep their source order, so B comes first as b rather than being
  // sorted behind a.
  EXPECT_EQ(p->attributes()[0].name, "b");
  EXPECT_EQ(*p->GetAttribute("A"), "2");
  // Runs of spaces separate names and produce no empty ones: the value with spaces before, between
  // and after gives just x and y.
  EXPECT_EQ(p->class_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(p->SetAttribute("bad name", "v").code(),
            DomExceptionCode::kInvalidCharacterError);
  EXPECT_EQ(p->SetAttribute("", "v").code(),
            DomExceptionCode::kInvalidCharacterError);
  // The name is lowercased here too, so this overwrites the existing class attribute, and the
  // parsed class names must be refreshed with it: z is in and x is out.
  EXPECT_TRUE(p->SetAttribute("CLASS", "z").ok());
  EXPECT_TRUE(p->HasClass("z"));
  EXPECT_FALSE(p->HasClass("x"));
  // The overwritten attribute keeps its position at index 2 instead of moving or being added
  // again.
  EXPECT_EQ(p->attributes()[2].name, "class");
}

TEST(DomTreeTest, TitleTextAndClone) {
  scoped_refptr<DomDocument> document =
      Parse("<title>  A \n title </title><p id=p>one<b>two</b></p>");
  // Whitespace is trimmed at the ends and each inner run, including the newline, becomes one
  // space.
  EXPECT_EQ(document->Title(), "A title");
  document->SetTitle("New");
  EXPECT_EQ(document->Title(), "New");

  DomElement* p = document->GetElementById("p");
  EXPECT_EQ(p->TextContent(), "onetwo");
  scoped_refptr<DomNode> shallow = p->Clone(false);
  // A shallow clone copies the attributes but none of the children.
  EXPECT_EQ(SerializeHtmlNode(shallow.get()), "<p id=\"p\"></p>");
  scoped_refptr<DomNode> deep = p->Clone(true);
  EXPECT_EQ(SerializeHtmlNode(deep.get()), "<p id=\"p\">one<b>two</b></p>");
  // The clone has no parent, so it is not connected, yet it belongs to the same document as its
  // source.
  EXPECT_FALSE(deep->IsConnected());
  EXPECT_EQ(deep->document(), document.get());

  p->SetTextContent("plain");
  EXPECT_EQ(SerializeHtmlNode(p), "<p id=\"p\">plain</p>");
  p->SetTextContent("");
  // An empty string leaves no child at all, not an empty text node.
  EXPECT_EQ(p->first_child(), nullptr);
}

// The title follows the first HTML <title> of the tree as elements come,
// go and move, also once it has been read (and so kept) before the change.
TEST(DomTreeTest, TitleFollowsTheFirstTitleElement) {
  // Two HTML titles and one inside an svg. The svg title must not count, even when both of the
  // others are gone.
  constexpr char kPage[] =
      "<head><title id=first>first</title></head>"
      "<body><div id=box></div><title id=second>second</title>"
      "<svg id=svg><title>drawing</title></svg></body>";
  struct TitleCase {
    const char* name;
    const char* title_after;
    void (*change)(DomDocument* document);
  };
  auto title = [](DomDocument* document, const char* text) {
    scoped_refptr<DomElement> made = document->CreateElement("title");
    made->SetTextContent(text);
    return made;
  };
  // clang-format off
  const TitleCase kCases[] = {
      {"unchanged", "first", [](DomDocument*) {}},
      {"inserted before the first", "zero", [](DomDocument* d) {
         scoped_refptr<DomElement> zero = d->CreateElement("title");
         zero->SetTextContent("zero");
         d->head()->InsertBefore(zero.get(), d->head()->first_child());
       }},
      {"inserted after the first", "first", [](DomDocument* d) {
         scoped_refptr<DomElement> late = d->CreateElement("title");
         late->SetTextContent("late");
         d->body()->AppendChild(late.get());
       }},
      {"first removed", "second", [](DomDocument* d) {
         ById(d, "first")->Remove();
       }},
      {"first moved after the second", "second", [](DomDocument* d) {
         // The body's end lies behind the second title, so moving the first there hands the lead
         // to the second.
         d->body()->AppendChild(ById(d, "first"));
       }},
      {"second moved before the first", "second", [](DomDocument* d) {
         d->head()->InsertBefore(ById(d, "second"), ById(d, "first"));
       }},
      {"head removed", "second", [](DomDocument* d) {
         // The node removed is the title's parent, so a change of title has to be noticed for
         // whole subtrees.
         d->head()->Remove();
       }},
      {"every title removed", "", [](DomDocument* d) {
         ById(d, "first")->Remove();
         ById(d, "second")->Remove();
       }},
      {"first moved into a shadow tree", "second", [](DomDocument* d) {
         DomNode* root = nullptr;
         // An ASSERT in a lambda leaves only the lambda; the title check in the loop still runs. A
         // title inside the shadow tree is not part of the document's own tree, so the second
         // takes over.
         ASSERT_TRUE(AttachDomShadowRoot(ById(d, "box"), false, &root).ok());
         root->AppendChild(ById(d, "first"));
       }},
      {"a subtree with a title inserted first", "boxed", [](DomDocument* d) {
         scoped_refptr<DomElement> div = d->CreateElement("div");
         scoped_refptr<DomElement> boxed = d->CreateElement("title");
         boxed->SetTextContent("boxed");
         div->AppendChild(boxed.get());
         // The title arrives nested in a div placed before the head, so the inserted subtree must
         // be searched, not just its root.
         d->document_element()->InsertBefore(div.get(), d->head());
       }},
      {"the first's text changed", "renamed", [](DomDocument* d) {
         ById(d, "first")->SetTextContent("  renamed ");
       }},
  };
  // clang-format on
  for (const TitleCase& test : kCases) {
    SCOPED_TRACE(test.name);
    scoped_refptr<DomDocument> document = Parse(kPage);
    // Reading the title first makes the later read meaningful: a kept value that the change failed
    // to discard would show up there.
    EXPECT_EQ(document->Title(), "first");
    test.change(document.get());
    EXPECT_EQ(document->Title(), test.title_after);
  }

  // Only an SVG title: none; an HTML title put after it is the title, and
  // setting the title writes that one.
  scoped_refptr<DomDocument> drawing =
      Parse("<body><svg><title>drawing</title></svg></body>");
  EXPECT_EQ(drawing->Title(), "");
  scoped_refptr<DomElement> made = title(drawing.get(), "made");
  drawing->body()->AppendChild(made.get());
  EXPECT_EQ(drawing->Title(), "made");
  drawing->SetTitle("set");
  EXPECT_EQ(made->TextContent(), "set");
  made->Remove();
  // The removed element is still alive and holds the text, but it no longer counts once out of the
  // tree.
  EXPECT_EQ(drawing->Title(), "");
}

TEST(DomTreeTest, CreateElementRejectsBadNames) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  for (const char* name : {"", "a b", "<p>", "1x", "a=b"}) {
    // A fresh status for each name, so an error left by an earlier round cannot satisfy the check.
    DomStatus status;
    EXPECT_EQ(document->CreateElement(name, &status), nullptr) << name;
    EXPECT_EQ(status.code(), DomExceptionCode::kInvalidCharacterError);
  }
  DomStatus status;
  scoped_refptr<DomElement> made =
      document->CreateElement("My-Widget", &status);
  ASSERT_TRUE(made);
  // The local name is stored in lower case, while TagName gives the upper-case form.
  EXPECT_EQ(made->local_name(), "my-widget");
  EXPECT_EQ(made->TagName(), "MY-WIDGET");
}

TEST(DomTreeTest, NodesOutliveTheirDocument) {
  scoped_refptr<DomDocument> document = Parse("<p id=p><b>x</b></p>");
  scoped_refptr<DomNode> kept(document->GetElementById("p"));
  document = nullptr;
  // The back pointer must be cleared when the document goes, not left dangling. The held node
  // keeps its own children, so the subtree still serialises whole.
  EXPECT_EQ(kept->document(), nullptr);
  EXPECT_FALSE(kept->IsConnected());
  EXPECT_EQ(SerializeHtmlNode(kept.get()), "<p id=\"p\"><b>x</b></p>");

  // A subtree moved into another document belongs to that one alone: the
  // first going leaves it alone, the second's going clears it; nodes made
  // and dropped on the way leave no trace in either.
  scoped_refptr<DomDocument> first = Parse("<p id=p><b>x</b><i>y</i></p>");
  scoped_refptr<DomDocument> second = Parse("<div id=d></div>");
  scoped_refptr<DomNode> moved(first->GetElementById("p"));
  first->CreateElement("span");
  ASSERT_TRUE(second->GetElementById("d")->AppendChild(moved.get()).ok());
  // Drops b after the move, so the first child checked from here on is i. That tests a
  // descendant's document as well as the moved root's.
  moved->first_child()->Remove();
  first = nullptr;
  EXPECT_EQ(moved->document(), second.get());
  EXPECT_EQ(moved->first_child()->document(), second.get());
  second = nullptr;
  EXPECT_EQ(moved->document(), nullptr);
  EXPECT_EQ(moved->first_child()->document(), nullptr);
  EXPECT_EQ(SerializeHtmlNode(moved.get()), "<p id=\"p\"><i>y</i></p>");
}

TEST(DomTreeTest, DeepTreesBuildCloneAndDieWithoutDeepRecursion) {
  scoped_refptr<DomDocument> document = DomDocument::Create();
  // Built from the bottom up, so each insertion checks a short ancestry;
  // deep enough that recursion over it would overflow the stack.
  scoped_refptr<DomElement> root = document->CreateElement("div");
  for (int i = 0; i < 300000; ++i) {
    scoped_refptr<DomElement> parent = document->CreateElement("div");
    // The new parent takes a reference to the old root, so reassigning root below does not free
    // it.
    ASSERT_TRUE(parent->AppendChild(root.get()).ok());
    root = parent;
  }
  scoped_refptr<DomNode> copy = root->Clone(true);
  // With 300001 divs of 11 characters each, both strings hold 3300011 characters; serialising them
  // must cope with the depth too.
  EXPECT_EQ(SerializeHtmlNode(copy.get()).size(),
            SerializeHtmlNode(root.get()).size());
  // Each of these drops the last reference to a whole chain, where one release sets off the next.
  // A failure here would be a stack overflow, not a failed check.
  copy = nullptr;
  root = nullptr;
  document = nullptr;
}

}  // namespace
}  // namespace engine
