// Links' members seen from page script: the reflected attributes, relList and
// the URL parts of <a> and <area>, read and set.
#include <memory>
#include <string>

#include "engine/content/renderer/document_script_test_fixture.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using DomLinkMembersTest = test::DocumentScriptTest;
using test::ScriptCase;

// The order here is the order of the fields in the expected strings below. Ten names joined with
// '|' give nine bars, so an all-empty result is nine bars in a row.
constexpr char kParts[] =
    "['protocol', 'username', 'password', 'host', 'hostname', 'port',"
    " 'pathname', 'search', 'hash', 'origin']";

// Reads every part from one link of each sort: a full URL, a relative one, one that does not
// parse, none at all, and one with an opaque path.
TEST_F(DomLinkMembersTest, ReadsTheUrlParts) {
  // The page sits in /dir/ so that resolving shows: 'rel/path?s' has to come out with the pathname
  // /dir/rel/path. The <p> is there to show what an element that is no link gives.
  Load("https://example.test/dir/page.html",
       "<a id=full href='https://user:pw@example.test:8080/p/q?x=1#frag'></a>"
       "<map><area id=relative href='rel/path?s'></map>"
       "<a id=bad href='http://[bad'></a><a id=none></a>"
       "<a id=opaque href='mailto:someone@example.test'></a><p id=p></p>");
  // Defines parts(id) in the page. Array join turns undefined into an empty string, so for the <p>
  // it cannot tell undefined from ""; the typeof case in the table is what tells them apart.
  const std::string parts =
      std::string("var parts = (id) => ") + kParts +
      ".map((name) => document.getElementById(id)[name]).join('|');";
  // clang-format off
  const ScriptCase kCases[] = {
      {"parts('full')",
       "https:|user|pw|example.test:8080|example.test|8080|/p/q|?x=1|#frag|"
       "https://example.test:8080"},
      // Resolved against the document's base URL.
      {"parts('relative')",
       "https:|||example.test|example.test||/dir/rel/path|?s||https://example.test"},
      // No URL: empty parts, the protocol alone; the href as written.
      {"parts('bad') + ' ' + document.getElementById('bad').href",
       ":||||||||| http://[bad"},
      {"parts('none')", ":|||||||||"},
      {"parts('opaque')", "mailto:||||||someone@example.test|||null"},
      // Other elements have none of them.
      {"parts('p')", "|||||||||"},
      {"var p = document.getElementById('p');"
       "[typeof p.protocol, typeof p.target, typeof p.relList].join()",
       "undefined,undefined,undefined"},
  };
  // clang-format on
  Eval(parts);
  // The helper has to be evaluated before this loop, as its global `parts` is what most of the
  // scripts call.
  for (const ScriptCase& test : kCases)
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
}

// Each case makes its own <a>, so the cases do not depend on each other or on their order.
// Elements are never inserted, yet a relative href still resolves against the page's URL.
TEST_F(DomLinkMembersTest, PartSettersRewriteTheHref) {
  Load("https://example.test/dir/page.html", "<p></p>");
  Eval("var set = (href, name, value) => {"
       "  var a = document.createElement('a');"
       "  if (href !== null) a.setAttribute('href', href);"
       "  a[name] = value;"
       "  return a.getAttribute('href'); };");
  // Some rows come in pairs that pin a difference: host "other.test:81" brings its own port, while
  // hostname "x.test" keeps the old :81; an empty port removes :81, while "abc" leaves it alone.
  struct Case {
    const char* href;  // nullptr: no href attribute
    const char* name;
    const char* value;
    // The "null" is the text String() makes of the null that getAttribute returns for a missing
    // attribute.
    const char* expected;  // the href after; "null" when there is none
  };
  // clang-format off
  const Case kCases[] = {
      {"https://h.test/p?q#f", "protocol", "http", "http://h.test/p?q#f"},
      {"https://h.test/p?q#f", "protocol", "wss:", "wss://h.test/p?q#f"},
      // Between special and other schemes: no change.
      {"https://h.test/p?q#f", "protocol", "mailto", "https://h.test/p?q#f"},
      {"https://h.test/p?q#f", "username", "me", "https://me@h.test/p?q#f"},
      {"https://h.test/p?q#f", "password", "pw", "https://:pw@h.test/p?q#f"},
      {"https://h.test/p?q#f", "host", "other.test:81", "https://other.test:81/p?q#f"},
      {"https://h.test:81/p", "hostname", "x.test", "https://x.test:81/p"},
      {"https://h.test/p", "port", "444", "https://h.test:444/p"},
      {"https://h.test:81/p", "port", "", "https://h.test/p"},
      {"https://h.test:81/p", "port", "abc", "https://h.test:81/p"},
      {"https://h.test/p?q#f", "pathname", "a b", "https://h.test/a%20b?q#f"},
      {"https://h.test/p?q#f", "search", "x=1", "https://h.test/p?x=1#f"},
      {"https://h.test/p?q#f", "search", "", "https://h.test/p#f"},
      {"https://h.test/p?q#f", "hash", "#top", "https://h.test/p?q#top"},
      {"https://h.test/p?q#f", "hash", "", "https://h.test/p?q"},
      // A relative href is written back resolved.
      {"rel", "hash", "x", "https://example.test/dir/rel#x"},
      {"file:///tmp/a", "username", "me", "file:///tmp/a"},
      {"mailto:x@y.test", "pathname", "/z", "mailto:x@y.test"},
      {"mailto:x@y.test", "host", "h.test", "mailto:x@y.test"},
      // Without a URL the setters do nothing.
      {"http://[bad", "hash", "x", "http://[bad"},
      {"http://[bad", "protocol", "https", "http://[bad"},
      {nullptr, "pathname", "/x", "null"},
      // The origin is read-only.
      {"https://h.test/", "origin", "https://other.test", "https://h.test/"},
  };
  // clang-format on
  for (const Case& test : kCases) {
    // A missing href becomes the bare JavaScript null that set() checks for; any other is put in
    // quotes.
    const std::string href =
        test.href ? "'" + std::string(test.href) + "'" : std::string("null");
    const std::string script = "String(set(" + href + ", '" + test.name +
                               "', '" + test.value + "'))";
    EXPECT_EQ(Eval(script), test.expected) << script;
  }
}

// The cases here share two elements and run in order, each starting from what the earlier ones
// left. The relList.add case, for one, relies on the rel set just before it: "noopener noreferrer"
// gains nofollow, loses noopener and gains prev, giving "noreferrer nofollow prev". Adding or
// moving a case can change later results.
TEST_F(DomLinkMembersTest, ReflectedAttributesAndRelList) {
  // The attribute values are picked for their edges: ORIGIN in capitals must read back in lower
  // case, bogus must read as "", and the class 'c' shows that relList and classList do not mix.
  // The <area> has no target, which must read as "" and not undefined.
  Load("https://example.test/",
       "<a id=a href=/x target=_blank download=f.txt hreflang=fr type=text/plain"
       " referrerpolicy=ORIGIN rel='noopener noreferrer' class='c'></a>"
       "<map><area id=ar href=/y rel=nofollow referrerpolicy=bogus></map>");
  // These globals stay for all the cases below. Nothing writes to `ar`, which is why its rel is
  // still nofollow in the last case.
  Eval("var a = document.getElementById('a');"
       "var ar = document.getElementById('ar');");
  // clang-format off
  const ScriptCase kCases[] = {
      {"[a.target, a.download, a.hreflang, a.type, a.referrerPolicy, a.rel].join('|')",
       "_blank|f.txt|fr|text/plain|origin|noopener noreferrer"},
      {"[ar.rel, ar.referrerPolicy, typeof ar.hreflang, ar.target].join('|')",
       "nofollow||undefined|"},
      {"a.target = 'frame'; a.download = ''; a.referrerPolicy = 'no-referrer';"
       "a.rel = 'next';"
       "['target', 'download', 'referrerpolicy', 'rel']"
       ".map((n) => a.getAttribute(n)).join('|')",
       "frame||no-referrer|next"},
      {"a.referrerPolicy = 'whatever'; a.referrerPolicy + '|' + a.getAttribute('referrerpolicy')",
       "|whatever"},
      // relList holds the rel tokens, apart from classList.
      {"a.rel = 'noopener  noreferrer'; var list = a.relList;"
       "[list.length, list.contains('noopener'), list.contains('c'), list.item(1),"
       " list === a.relList, list !== a.classList, list instanceof DOMTokenList].join()",
       "2,true,false,noreferrer,true,true,true"},
      {"a.relList.add('nofollow'); a.relList.remove('noopener');"
       "a.relList.toggle('prev'); [a.getAttribute('rel'), a.className, a.relList.value].join('|')",
       "noreferrer nofollow prev|c|noreferrer nofollow prev"},
      {"a.classList.add('d'); [a.className, a.relList.contains('d')].join()", "c d,false"},
      {"a.relList = 'author'; a.rel", "author"},
      {"ar.relList.contains('nofollow')", "true"},
  };
  // clang-format on
  for (const ScriptCase& test : kCases)
    EXPECT_EQ(Eval(test.script), test.expected) << test.script;
}

}  // namespace
}  // namespace engine
