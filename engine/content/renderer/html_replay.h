// HtmlReplay: parses a whole HTML document with gumbo into gumbo's own tree,
// then replays it into a live DomDocument in pre-order. The client hears of
// every inserted node and of every element whose children are all in, so
// the frame can run a <script> when it is reached (it sees only what precedes
// it) and Pause() while a parser-blocking script is fetched; Resume() goes on
// from there. The caller's thread keeps serving tasks in between.
//
// Also fragment parsing (innerHTML, outerHTML, insertAdjacentHTML), which
// runs no client.
//
// Ownership: the replay owns gumbo's tree and a copy of the bytes; it holds
// a reference to the document. Threading: the renderer main thread.
#ifndef ENGINE_CONTENT_RENDERER_HTML_REPLAY_H_
#define ENGINE_CONTENT_RENDERER_HTML_REPLAY_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ref_counted.h"
#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/html_fragment_fast_path.h"

struct GumboInternalOutput;
struct GumboInternalNode;

namespace engine {

class HtmlReplay;

class HtmlReplayClient {
 public:
  virtual ~HtmlReplayClient() = default;
  // `node` was just inserted (its children not yet).
  virtual void DidInsertNode(HtmlReplay* replay, DomNode* node) {}
  // All of the element's children are in (for <script>: its text).
  virtual void DidFinishElement(HtmlReplay* replay, DomElement* element) {}
  // The last node is in.
  virtual void DidFinishReplay(HtmlReplay* replay) {}
};

class HtmlReplay {
 public:
  enum class BodyParsing {
    // Plain markup after the body's start tag (see ReadPlainBodyTokens) is
    // read the linear way and the rest of the document by gumbo, which
    // gives the same tree in time that does not grow with the depth.
    kQuickWhereSound,
    // Gumbo parses everything (tests compare the two ways).
    kFull,
  };

  // Parses `html` at once (gumbo takes any bytes; invalid UTF-8 reads as
  // replacement characters). `client` may be null and must outlive the
  // replay.
  HtmlReplay(scoped_refptr<DomDocument> document,
             std::string_view html,
             HtmlReplayClient* client,
             BodyParsing body_parsing = BodyParsing::kQuickWhereSound);
  HtmlReplay(const HtmlReplay&) = delete;
  HtmlReplay& operator=(const HtmlReplay&) = delete;
  ~HtmlReplay();

  // Inserts nodes until the end or a Pause() from the client; true at the
  // end. Calls nest nowhere: a Run() from inside a client call does nothing.
  bool Run();
  // From a client call: stop after the current node.
  void Pause() { paused_ = true; }
  // Clears the pause and runs on; true at the end.
  bool Resume();
  bool paused() const { return paused_; }
  bool finished() const { return finished_; }
  DomDocument* document() const { return document_.get(); }
  // Whether the body's content was read the linear way.
  bool body_read_quickly() const { return plain_placeholder_ != nullptr; }
  // From DidFinishElement: the source line and column (1-based) where the
  // element's text begins, so that a script's errors name places in the
  // document; 0 when it has none.
  int finished_element_text_line() const {
    return finished_element_text_line_;
  }
  int finished_element_text_column() const {
    return finished_element_text_column_;
  }

 private:
  // An open element of the replay. The target is held: script run from a
  // client call may remove it from the tree, and its content still parses
  // into it.
  struct Frame {
    GumboInternalNode* source;
    unsigned next_child;
    scoped_refptr<DomNode> target;
  };

  // Inserts one gumbo node under `parent`; returns the node made (or null).
  scoped_refptr<DomNode> InsertNode(GumboInternalNode* source, DomNode* parent);
  // Inserts the next token of the quick body, or finishes what it left open.
  void ReplayPlainToken();

  scoped_refptr<DomDocument> document_;
  HtmlReplayClient* client_;
  std::string html_;
  GumboInternalOutput* output_ = nullptr;
  std::vector<Frame> stack_;
  scoped_refptr<DomNode> pending_doctype_;
  // When the body was read the quick way: its tokens, the empty comment
  // that stands for them in gumbo's tree, and while they are replayed the
  // elements they opened, the body first (null for one not inserted).
  std::vector<PlainHtmlToken> plain_tokens_;
  size_t next_plain_token_ = 0;
  GumboInternalNode* plain_placeholder_ = nullptr;
  std::vector<scoped_refptr<DomNode>> plain_open_;
  bool paused_ = false;
  bool running_ = false;
  bool finished_ = false;
  int finished_element_text_line_ = 0;
  int finished_element_text_column_ = 0;
};

// Replays a whole document with no client (tests, fuzzing, about:blank).
void ParseHtmlDocument(DomDocument* document, std::string_view html);
// The same by gumbo alone, so that tests can compare the two ways.
void ParseHtmlDocumentInFull(DomDocument* document, std::string_view html);

// Parses `html` as the children of an element named `context` (lower case;
// an unknown name parses as in a <div>) and returns them in a fragment of
// `document`. Plain markup takes a linear way in
// (html_fragment_fast_path.h), the rest the full parser.
//
// Sizes: no depth or node count is imposed and nothing here recurses on the
// depth. The full parser's time grows with the number of block elements
// times the depth of the open ones, so deep markup it alone takes (tables,
// implied end tags, foreign content) is slow past some 10,000 levels. The
// markup's length is bounded by the script string it came from; a
// serialisation longer than the longest script string is a RangeError at
// the binding (ReturnString), the tree unchanged.
scoped_refptr<DomNode> ParseHtmlFragment(DomDocument* document,
                                         std::string_view context,
                                         std::string_view html);
// The same by the full parser alone, so that tests can compare the two ways.
scoped_refptr<DomNode> ParseHtmlFragmentInFull(DomDocument* document,
                                               std::string_view context,
                                               std::string_view html);

}  // namespace engine

#endif  // ENGINE_CONTENT_RENDERER_HTML_REPLAY_H_
