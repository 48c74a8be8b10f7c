// Scripts that page script makes and inserts, in real renderers served by a
// loopback server: inline and src ones, modules, the order of those whose
// async was set to false, scripts that get their text or src after they
// were inserted, and those that must not run (made by innerHTML, inside a
// template, of an unsupported type, already run once).
#include <memory>
#include <string>
#include <vector>

#include "engine/content/browser/web_contents.h"
#include "engine/content/test/browser_test_environment.h"
#include "engine/net/test/loopback_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace engine {
namespace {

using test::BodyRoute;
using test::LoopbackRoute;
using test::WebContentsRecorder;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// Serves classic and module scripts alike: browsers refuse a module whose type is not a JavaScript
// one, so /lib.js and /mod.js depend on this type.
LoopbackRoute Script(
    std::string body,
    std::vector<std::pair<std::string, std::string>> extra = {}) {
  return BodyRoute("text/javascript", std::move(body), std::move(extra));
}

LoopbackRoute Page(std::string body) {
  return BodyRoute("text/html; charset=utf-8", std::move(body));
}

// The cases fill this by position, so one that needs a later field must write out those before it:
// the uncaught error case gives true for ordered just to reach console_has. Fields left out at the
// end keep their defaults.
struct InsertedScriptCase {
  const char* name;
  // The page's one parser script (it may use OTHER, the other origin).
  std::string script;
  // The console lines starting "> ", as they come (or in any order).
  std::vector<std::string> lines;
  // False where a case starts several loads that finish independently and so may log in a
  // different order from run to run.
  bool ordered = true;
  // A console text (an error) the page must show besides.
  std::string console_has;
  // Markup before the page's parser script.
  std::string markup;
};

// Goes on searching behind the text it put in, so a `to` that contains `from` is not replaced
// again: with "ab" to "abc", "ab ab" matches at 0, searches on from 3, matches at 4 and ends as
// "abc abc". `from` must not be empty, as an empty string is found at every position and the loop
// would not end.
std::string ReplaceAll(std::string text,
                       const std::string& from,
                       const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each case is one page whose parser script inserts scripts; its lines are
// read once the page (and so every script load it held) finished and its
// load listeners ran.
TEST(WebContentsInsertedScriptsTest, InsertedScriptsRunAsBrowsersRunThem) {
  test::BrowserTestEnvironment environment;
  // Stands for another origin, since a different port makes a different origin even on the same
  // host. It is started first because the pages of the main server carry its address in their
  // scripts.
  test::LoopbackServer other;
  other.AddRoute("/plain.js", Script("console.log('> other origin ran')"));
  LoopbackRoute allowed = Script("console.log('> allowed ran')");
  // /plain.js is served without this consent, so the same file runs when fetched without
  // crossorigin and gives an error event when crossOrigin is anonymous.
  allowed.allow_request_origin = true;
  other.AddRoute("/allowed.js", allowed);
  ASSERT_TRUE(other.Start());

  test::LoopbackServer server;
  // Logs the id of the element that ran it, so one file serves several cases: "> ok ran s" in one,
  // "> ok ran late-src" in another. The && keeps a null currentScript from throwing, which would
  // lose the line.
  server.AddRoute("/ok.js", Script("console.log('> ok ran ' + "
                                   "(document.currentScript && "
                                   "document.currentScript.id))"));
  server.AddRoute("/lib.js", Script("export const name = 'lib';"));
  server.AddRoute("/mod.js", Script("import {name} from './lib.js';"
                                    "console.log('> module ' + name + ' ' + "
                                    "import.meta.url.endsWith('/mod.js'))"));
  server.AddRoute("/a.js", [] {
    // The padding sits behind // and only adds length: 21 characters and 64 spaces are 85 bytes,
    // six pieces of at most 16. Sent slowly like this, a.js arrives after b.js and c.js, so "> a"
    // comes first only if those two wait for it.
    LoopbackRoute slow = Script("console.log('> a');//" + std::string(64, ' '));
    slow.slow_piece_bytes = 16;
    slow.slow_pause_ms = 200;
    return slow;
  }());
  server.AddRoute("/b.js", Script("console.log('> b')"));
  server.AddRoute("/c.js", Script("console.log('> c')"));
  // Comes from the same origin as the pages, because the child frame case reaches into
  // contentDocument, which is null across origins.
  server.AddRoute("/frame", Page("<p>child</p>"));

  // A script element with the given id, text and src ("" for none).
  const std::string helpers =
      "function make(id, text, src) {"
      "  const s = document.createElement('script'); s.id = id;"
      "  if (text) s.text = text; if (src) s.src = src;"
      "  s.addEventListener('load', () => console.log('> load ' + id));"
      "  s.addEventListener('error', () => console.log('> error ' + id));"
      "  return s; }";

  // Script end tags inside strings are split in two, because the HTML parser would take the first
  // whole one as the end of the page's own script; the markup field stands before that script and
  // needs no split. In the first case "> after 1 true" shows that the script ran inside
  // appendChild: seen is 1 already and currentScript is the parser script again. A script that
  // must not run has no line in the list, so it shows up as one too many if it does.
  const InsertedScriptCase cases[] = {
      {"inline runs during the insertion, as the current script",
       "window.seen = 0;"
       "document.head.appendChild(make('i', "
       "\"seen = 1; console.log('> inline ' + document.currentScript.id + "
       "' ' + document.currentScript.isConnected)\"));"
       "console.log('> after ' + seen + ' ' + (document.currentScript === "
       "document.getElementById('parser')))",
       {"> inline i true", "> after 1 true"}},
      {"src runs later, then load; a missing one fires error only",
       "document.head.appendChild(make('s', '', '/ok.js'));"
       "document.head.appendChild(make('gone', '', '/gone.js'));"
       "console.log('> inserted')",
       {"> inserted", "> ok ran s", "> load s", "> error gone"},
       false},
      {"cross-origin src: no-cors runs, crossorigin needs consent",
       "document.head.appendChild(make('plain', '', 'OTHER/plain.js'));"
       "const r = make('refused', '', 'OTHER/plain.js?cors');"
       "r.crossOrigin = 'anonymous'; document.head.appendChild(r);"
       "const a = make('allowed', '', 'OTHER/allowed.js');"
       "a.crossOrigin = 'anonymous'; document.head.appendChild(a);",
       {"> other origin ran", "> load plain", "> error refused",
        "> allowed ran", "> load allowed"},
       false,
       "CORS"},
      {"modules: src with a static import, inline with a dynamic one",
       "const m = make('m', '', '/mod.js'); m.type = 'module';"
       "document.head.appendChild(m);"
       "const n = make('n', \"import('/lib.js').then(l => "
       "console.log('> dynamic ' + l.name))\", '');"
       "n.type = 'module'; document.head.appendChild(n);",
       {"> module lib true", "> load m", "> dynamic lib", "> load n"},
       false},
      {"async set to false keeps insertion order, however they arrive",
       "for (const id of ['a', 'b', 'c']) {"
       "  const s = make(id, '', '/' + id + '.js'); s.async = false;"
       "  document.head.appendChild(s); }",
       {"> a", "> load a", "> b", "> load b", "> c", "> load c"}},
      {"a script inside an inserted subtree or fragment runs on connection",
       "const d = document.createElement('div');"
       "d.appendChild(make('deep', \"console.log('> in subtree')\", ''));"
       "const f = document.createDocumentFragment();"
       "f.appendChild(make('frag', \"console.log('> in fragment')\", ''));"
       "console.log('> detached');"
       "document.body.appendChild(d); document.body.appendChild(f);",
       {"> detached", "> in subtree", "> in fragment"}},
      {"parsed markup and template content never run",
       "const d = document.createElement('div');"
       "d.innerHTML = \"<script>console.log('> innerHTML ran')</scr\" + "
       "\"ipt>\";"
       "document.body.appendChild(d);"
       "d.insertAdjacentHTML('beforeend', \"<script src='/ok.js'></scr\" + "
       "\"ipt>\");"
       "document.body.appendChild(d.firstChild.cloneNode(true));"
       "const t = document.createElement('template');"
       "document.body.appendChild(t);"
       "t.innerHTML = \"<script>console.log('> template ran')</scr\" + "
       "\"ipt>\";"
       "const kept = document.querySelector('template script');"
       "document.body.appendChild(kept);"
       "console.log('> done')",
       {"> done"},
       true,
       "",
       "<template><p><script>console.log('> parsed template ran')</script>"
       "</p></template>"},
      {"a script runs once: moved, re-inserted or cloned it stays",
       "const s = make('once', \"console.log('> once')\", '');"
       "document.head.appendChild(s); document.body.appendChild(s);"
       "s.remove(); document.head.appendChild(s);"
       "document.body.appendChild(s.cloneNode(true));"
       "s.text = \"console.log('> new text')\";",
       {"> once"}},
      {"inserted empty, it runs when it gets src or text",
       "const s = make('late-src', '', ''); document.head.appendChild(s);"
       "console.log('> empty inserted'); s.src = '/ok.js';"
       "const t = make('late-text', '', ''); document.head.appendChild(t);"
       "t.appendChild(document.createTextNode(\"console.log('> late text')\"));"
       "console.log('> text given');",
       {"> empty inserted", "> late text", "> text given", "> ok ran late-src",
        "> load late-src"}},
      {"unsupported types and classic nomodule scripts never run",
       "for (const type of ['text/plain', 'application/json', 'text/x-tmpl']) {"
       "  const s = make(type, \"console.log('> unsupported ran')\", '');"
       "  s.type = type; document.head.appendChild(s); }"
       "const n = make('nm', \"console.log('> nomodule ran')\", '');"
       "n.noModule = true; document.head.appendChild(n);"
       "const j = make('js', \"console.log('> js type ran')\", '');"
       "j.type = 'text/javascript'; document.head.appendChild(j);",
       {"> js type ran"}},
      {"an uncaught error reaches window error and the console",
       "window.addEventListener('error', e => console.log('> window error ' + "
       "String(e.message).includes('boom')));"
       "document.head.appendChild(make('bad', \"throw new Error('boom')\", "
       "''));"
       "console.log('> went on');",
       {"> window error true", "> went on"},
       true,
       "boom"},
      {"a script inserted into a child frame's document runs in that frame",
       "window.where = 'top';"
       "const f = document.createElement('iframe'); f.src = '/frame';"
       "addEventListener('load', () => {"
       "  const doc = f.contentDocument;"
       "  f.contentWindow.where = 'child';"
       "  const s = doc.createElement('script');"
       "  s.text = \"parent.console.log('> runs in ' + where)\";"
       "  doc.body.appendChild(s); });"
       "document.body.appendChild(f);",
       {"> runs in child"}},
  };

  // The slash at the end is dropped because the scripts write one of their own, as in
  // OTHER/plain.js.
  std::string other_origin = other.UrlFor("/");
  other_origin.pop_back();
  // The index comes from the address of c within the array, so c has to stay a reference. The loop
  // below works out the same path in the same way.
  for (const InsertedScriptCase& c : cases) {
    // The first case looks up the id parser. "end" comes from a script element of its own, so it
    // is still logged if the first one throws. Its load listener is added after those the case's
    // script adds, and the timeout moves "end" to a later task, so lines logged by the case's load
    // listeners come before it.
    server.AddRoute(
        "/page" + std::to_string(&c - cases),
        Page("<head></head><body>" + c.markup + "<script id=parser>" + helpers +
             ReplaceAll(c.script, "OTHER", other_origin) +
             "</script><script>addEventListener('load', () => "
             "setTimeout(() => console.log('end')))</script>"
             "</body>"));
  }
  ASSERT_TRUE(server.Start());

  for (const InsertedScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/page" + std::to_string(&c - cases);
    WebContents::CreateParams params;
    params.network_loader_factory = environment.GetNetworkLoaderFactory();
    std::unique_ptr<WebContents> contents = WebContents::Create(params);
    // Made before LoadUrl, since the pages log while they are still being parsed.
    WebContentsRecorder recorder(contents.get());
    // A failure here ends the whole test, while a mismatch in the lines below only marks its case
    // and lets the others run.
    ASSERT_TRUE(contents->LoadUrl(CanonicalUrl(server.UrlFor(path))));
    std::vector<std::string> console =
        recorder.WaitForConsoleTextsBefore("end");
    std::vector<std::string> lines;
    for (const std::string& text : console) {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test. Error texts are left out of lines but stay in console for the console_has check.
      if (text.rfind("> ", 0) == 0)
        lines.push_back(text);
    }
    // Both matchers also want the exact number of lines, so a second "> once" or a stray ">
    // template ran" fails the case.
    if (c.ordered) {
      EXPECT_THAT(lines, ElementsAreArray(c.lines))
          << ::testing::PrintToString(console);
    } else {
      EXPECT_THAT(lines, UnorderedElementsAreArray(c.lines))
          << ::testing::PrintToString(console);
    }
    // Skipped when empty: each text contains the empty string, so the check would say nothing
    // about errors and fail only on an empty console.
    if (!c.console_has.empty()) {
      EXPECT_THAT(console, ::testing::Contains(HasSubstr(c.console_has)));
    }
  }
}

}  // namespace
}  // namespace engine
