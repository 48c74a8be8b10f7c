// gumbo's tree replayed into the live document, node by node.
#include "engine/content/renderer/html_replay.h"

#include <gumbo.h>

#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/gumbo/gumbo_library.h"
#include "engine/content/renderer/html_fragment_fast_path.h"

namespace engine {

namespace {

GumboOptions ParseOptions() {
  GumboOptions options = GumboDefaultOptions();
  // The page never sees parse errors; keeping them only costs memory.
  options.max_errors = 0;
  return options;
}

DomNamespace NamespaceOf(GumboNamespaceEnum name_space) {
  switch (name_space) {
    case GUMBO_NAMESPACE_SVG:
      return DomNamespace::kSvg;
    case GUMBO_NAMESPACE_MATHML:
      return DomNamespace::kMathMl;
    case GUMBO_NAMESPACE_HTML:
      break;
  }
  return DomNamespace::kHtml;
}

std::string ElementName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
      GumboStringPiece original = element.original_tag;
      gumbo_tag_from_original_text(&original);
      if (const char* svg = gumbo_normalize_svg_tagname(&original))
        return svg;
    }
    return gumbo_normalized_tagname(element.tag);
  }
  // An unknown tag's name is in the tag's source text ("<name attrs...>"):
  // it ends where the tokenizer ends it, at a space, '/' or '>'.
  std::string_view text(
      element.original_tag.data ? element.original_tag.data : "",
      element.original_tag.length);
  // The text may begin with the "</>" the tokenizer dropped just before.
  while (text.substr(0, 3) == "</>")
    text.remove_prefix(3);
  if (!text.empty() && text[0] == '<')
    text.remove_prefix(1);
  if (!text.empty() && text[0] == '/')
    text.remove_prefix(1);
  text = text.substr(0, text.find_first_of(" \t\n\f\r/>"));
  std::string name;
  for (char c : text) {
    if (c == '\0')
      name += "\xEF\xBF\xBD";
    else if (element.tag_namespace == GUMBO_NAMESPACE_HTML && c >= 'A' &&
             c <= 'Z')
      name.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      name.push_back(c);
  }
  return name;
}

// A node of ours for gumbo's `source` (its children not included); null for
// gumbo's document node.
scoped_refptr<DomNode> MakeDomNode(DomDocument* document, GumboNode* source) {
  switch (source->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = source->v.element;
      scoped_refptr<DomElement> made(new DomElement(
          document, ElementName(element), NamespaceOf(element.tag_namespace)));
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute =
            static_cast<GumboAttribute*>(element.attributes.data[i]);
        made->AppendParsedAttribute(attribute->name ? attribute->name : "",
                                    attribute->value ? attribute->value : "");
      }
      MarkParserMadeScript(made.get());
      return made;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      return CreateDomText(document,
                           source->v.text.text ? source->v.text.text : "");
    case GUMBO_NODE_COMMENT:
      return CreateDomComment(document,
                              source->v.text.text ? source->v.text.text : "");
    case GUMBO_NODE_DOCUMENT:
      break;
  }
  return nullptr;
}

bool HasChildren(const GumboNode* source) {
  return source->type == GUMBO_NODE_ELEMENT ||
         source->type == GUMBO_NODE_TEMPLATE;
}

bool IsMarkupSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i])
      return false;
  }
  return true;
}

// The next '<' at or after `from` that may begin a tag of the document:
// comments and the text of raw text elements are stepped over. A guess for
// where to look; the full parser confirms the place found.
size_t NextTagCandidate(std::string_view html, size_t from) {
  static constexpr std::string_view kRawTextElements[] = {
      "script", "style",   "title",    "textarea", "xmp",
      "iframe", "noembed", "noframes", "noscript"};
  for (size_t at = html.find('<', from); at != std::string_view::npos;
       at = html.find('<', at + 1)) {
    std::string_view rest = html.substr(at);
    if (rest.substr(0, 4) == "<!--") {
      size_t end = html.find("-->", at + 4);
      if (end == std::string_view::npos)
        return std::string_view::npos;
      at = end + 2;
      continue;
    }
    std::string_view raw;
    for (std::string_view name : kRawTextElements) {
      if (StartsWithNoCase(rest.substr(1), name) &&
          rest.size() > name.size() + 1 &&
          (IsMarkupSpace(rest[name.size() + 1]) ||
           rest[name.size() + 1] == '>' || rest[name.size() + 1] == '/')) {
        raw = name;
        break;
      }
    }
    if (raw.empty())
      return at;
    // On to the element's end tag.
    size_t end = at + 1;
    while (true) {
      end = html.find("</", end);
      if (end == std::string_view::npos)
        return std::string_view::npos;
      if (StartsWithNoCase(html.substr(end + 2), raw))
        break;
      end += 2;
    }
    at = end;
  }
  return std::string_view::npos;
}

// The first "<body" start tag's place at or after `from` and the end of the
// tag (after its '>'), as the tokenizer would end it; npos when there is
// none. Whether it is the tag that made the body is for gumbo to confirm.
size_t FindBodyStartTag(std::string_view html, size_t from, size_t* begin) {
  for (size_t at = NextTagCandidate(html, from); at != std::string_view::npos;
       at = NextTagCandidate(html, at + 1)) {
    if (!StartsWithNoCase(html.substr(at), "<body") || at + 5 >= html.size())
      continue;
    char next = html[at + 5];
    if (!IsMarkupSpace(next) && next != '/' && next != '>')
      continue;
    char quote = 0;
    bool after_equals = false;
    for (size_t i = at + 5; i < html.size(); ++i) {
      char c = html[i];
      if (quote) {
        if (c == quote)
          quote = 0;
        continue;
      }
      if (c == '>') {
        *begin = at;
        return i + 1;
      }
      if ((c == '"' || c == '\'') && after_equals) {
        quote = c;
        after_equals = false;
      } else if (c == '=') {
        after_equals = true;
      } else if (!IsMarkupSpace(c)) {
        after_equals = false;
      }
    }
    return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Whether `rest` holds only white space, comments and </body> and </html>
// end tags: what the full parser does with those does not depend on what
// the body held, given that nothing in it was left open.
bool IsPlainDocumentEnd(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size()) {
    if (IsMarkupSpace(rest[i])) {
      ++i;
      continue;
    }
    if (rest.substr(i, 4) == "<!--") {
      size_t close = rest.find("-->", i + 4);
      if (close == std::string_view::npos)
        return false;
      std::string_view data = rest.substr(i + 4, close - i - 4);
      // Abrupt ends and the "--!>" ending follow rules of their own.
      if (data.substr(0, 1) == ">" || data.substr(0, 2) == "->" ||
          data.find("--!>") != std::string_view::npos) {
        return false;
      }
      i = close + 3;
      continue;
    }
    if (!StartsWithNoCase(rest.substr(i), "</body") &&
        !StartsWithNoCase(rest.substr(i), "</html")) {
      return false;
    }
    i += 6;
    while (i < rest.size() && IsMarkupSpace(rest[i]))
      ++i;
    if (i >= rest.size() || rest[i] != '>')
      return false;
    ++i;
  }
  return true;
}

// A document whose body content is plain markup, taken apart: the text up to
// and including the body's start tag (one put where the parser would make
// the body, when the document has none), then an empty comment where the body's
// content was, then the document's end; and the content's tokens.
struct PlainBodySplit {
  size_t body_tag_begin = 0;
  size_t prefix_size = 0;
  std::string spliced;
  std::vector<PlainHtmlToken> tokens;
};

// The few first "<body" texts are tried: one in the head's script or
// comments is followed by markup that is not plain (its end tags).
constexpr int kBodyTagCandidates = 4;

bool SplitPlainBodyAt(std::string_view html,
                      size_t begin,
                      size_t prefix_size,
                      std::string_view inserted_tag,
                      PlainBodySplit* split);

// Where the first start tag of an element the quick way takes begins: where
// the parser would make the body, when nothing before needed one.
size_t FindImpliedBodyStart(std::string_view html) {
  for (size_t at = NextTagCandidate(html, 0); at != std::string_view::npos;
       at = NextTagCandidate(html, at + 1)) {
    size_t end = at + 1;
    std::string name;
    while (end < html.size() &&
           ((html[end] >= 'a' && html[end] <= 'z') ||
            (html[end] >= 'A' && html[end] <= 'Z') ||
            (name.size() && ((html[end] >= '0' && html[end] <= '9') ||
                             html[end] == '-')))) {
      name.push_back(LowerAscii(html[end++]));
    }
    if (!name.empty() && IsPlainHtmlTagName(name))
      return at;
  }
  return std::string_view::npos;
}

bool SplitPlainBody(std::string_view html, PlainBodySplit* split) {
  size_t from = 0;
  for (int tries = 0; tries < kBodyTagCandidates; ++tries) {
    size_t begin = 0;
    size_t prefix_size = FindBodyStartTag(html, from, &begin);
    if (prefix_size == std::string_view::npos)
      break;
    split->tokens.clear();
    if (SplitPlainBodyAt(html, begin, prefix_size, "", split))
      return true;
    from = begin + 1;
  }
  // No body start tag: one put where the parser would make the body does
  // what the parser would do there (the full parser confirms the place).
  size_t start = FindImpliedBodyStart(html);
  if (start == std::string_view::npos)
    return false;
  split->tokens.clear();
  return SplitPlainBodyAt(html, start, start, "<body>", split);
}

bool SplitPlainBodyAt(std::string_view html,
                      size_t begin,
                      size_t prefix_size,
                      std::string_view inserted_tag,
                      PlainBodySplit* split) {
  std::string_view content = html.substr(prefix_size);
  // The input's line breaks are all "\n" to the parser.
  std::string normalized;
  if (content.find('\r') != std::string_view::npos) {
    normalized.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
      if (content[i] != '\r') {
        normalized.push_back(content[i]);
        continue;
      }
      normalized.push_back('\n');
      if (i + 1 < content.size() && content[i + 1] == '\n')
        ++i;
    }
    content = normalized;
  }
  size_t end = 0;
  bool balanced = false;
  if (!ReadPlainBodyTokens(content, &split->tokens, &end, &balanced))
    return false;
  // White space the content ends with goes to the full parser with the
  // end: it joins the document end's own white space there.
  if (!split->tokens.empty() &&
      split->tokens.back().kind == PlainHtmlToken::Kind::kText &&
      split->tokens.back().text.find_first_not_of(" \t\n\f") ==
          std::string::npos) {
    end -= split->tokens.back().text.size();
    split->tokens.pop_back();
  }
  std::string_view rest = content.substr(end);
  // Elements left open at the end of the input stay open; before an end of
  // the document they would take its white space.
  if (!balanced && !rest.empty())
    return false;
  if (!IsPlainDocumentEnd(rest))
    return false;
  // White space there is appended to the body, where it would join text
  // the content ended with.
  if (!split->tokens.empty() &&
      split->tokens.back().kind == PlainHtmlToken::Kind::kText &&
      rest.find_first_of(" \t\n\f") != std::string_view::npos) {
    return false;
  }
  split->body_tag_begin = begin;
  split->prefix_size = prefix_size + inserted_tag.size();
  split->spliced.reserve(split->prefix_size + 7 + rest.size());
  split->spliced.append(html.substr(0, prefix_size));
  split->spliced.append(inserted_tag);
  split->spliced.append("<!---->");
  split->spliced.append(rest);
  return true;
}

// The empty comment of a split document, when gumbo made the body from the
// tag found and the comment is the body's first child; null otherwise (the
// tag found was in a comment or raw text, or another made the body).
GumboNode* FindPlainBodyPlaceholder(const GumboOutput* output,
                                    const std::string& spliced,  // parsed
                                    const PlainBodySplit& split) {
  const GumboNode* root = output->root;
  if (!root || root->type != GUMBO_NODE_ELEMENT)
    return nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    auto* body = static_cast<const GumboNode*>(children.data[i]);
    if (body->type != GUMBO_NODE_ELEMENT || body->v.element.tag != GUMBO_TAG_BODY)
      continue;
    const GumboStringPiece& tag = body->v.element.original_tag;
    if (tag.data != spliced.data() + split.body_tag_begin ||
        tag.length != split.prefix_size - split.body_tag_begin ||
        body->v.element.children.length == 0) {
      return nullptr;
    }
    auto* first = static_cast<GumboNode*>(body->v.element.children.data[0]);
    if (first->type != GUMBO_NODE_COMMENT ||
        first->v.text.start_pos.offset != split.prefix_size ||
        (first->v.text.text && *first->v.text.text)) {
      return nullptr;
    }
    return first;
  }
  return nullptr;
}

}  // namespace

HtmlReplay::HtmlReplay(scoped_refptr<DomDocument> document,
                       std::string_view html,
                       HtmlReplayClient* client,
                       BodyParsing body_parsing)
    : document_(std::move(document)), client_(client) {
  GumboOptions options = ParseOptions();
  PlainBodySplit split;
  if (body_parsing == BodyParsing::kQuickWhereSound &&
      SplitPlainBody(html, &split)) {
    html_ = std::move(split.spliced);
    output_ = gumbo_parse_with_options(&options, html_.data(), html_.size());
    plain_placeholder_ = FindPlainBodyPlaceholder(output_, html_, split);
    if (plain_placeholder_) {
      plain_tokens_ = std::move(split.tokens);
    } else {
      gumbo_destroy_output(&options, output_);
      output_ = nullptr;
    }
  }
  if (!output_) {
    html_ = std::string(html);
    output_ = gumbo_parse_with_options(&options, html_.data(), html_.size());
  }
  stack_.push_back({output_->document, 0, document_.get()});
  // The doctype is part of gumbo's document record, not a child node.
  const GumboDocument& record = output_->document->v.document;
  if (record.has_doctype) {
    scoped_refptr<DomNode> doctype(new DomDocumentType(
        document_.get(), record.name ? record.name : "",
        record.public_identifier ? record.public_identifier : "",
        record.system_identifier ? record.system_identifier : ""));
    pending_doctype_ = doctype;
  }
}

HtmlReplay::~HtmlReplay() {
  GumboOptions options = ParseOptions();
  gumbo_destroy_output(&options, output_);
}

bool HtmlReplay::Resume() {
  paused_ = false;
  return Run();
}

bool HtmlReplay::Run() {
  if (running_ || finished_)
    return finished_;
  running_ = true;
  if (pending_doctype_) {
    scoped_refptr<DomNode> doctype = std::move(pending_doctype_);
    if (document_->AppendChild(doctype.get()).ok() && client_)
      client_->DidInsertNode(this, doctype.get());
  }
  while (!paused_) {
    if (!plain_open_.empty()) {
      ReplayPlainToken();
      continue;
    }
    if (stack_.empty())
      break;
    Frame& frame = stack_.back();
    const GumboVector* children = frame.source->type == GUMBO_NODE_DOCUMENT
                                      ? &frame.source->v.document.children
                                      : &frame.source->v.element.children;
    if (frame.next_child >= children->length) {
      scoped_refptr<DomNode> finished = std::move(frame.target);
      finished_element_text_line_ = 0;
      finished_element_text_column_ = 0;
      if (frame.source->type == GUMBO_NODE_ELEMENT && children->length > 0) {
        auto* first = static_cast<const GumboNode*>(children->data[0]);
        if (first->type == GUMBO_NODE_TEXT ||
            first->type == GUMBO_NODE_WHITESPACE ||
            first->type == GUMBO_NODE_CDATA) {
          finished_element_text_line_ = int(first->v.text.start_pos.line);
          finished_element_text_column_ =
              int(first->v.text.start_pos.column);
        }
      }
      stack_.pop_back();
      if (client_ && finished && finished->IsElement())
        client_->DidFinishElement(this, finished->AsElement());
      continue;
    }
    auto* source = static_cast<GumboNode*>(children->data[frame.next_child++]);
    if (source == plain_placeholder_) {
      // The body's content: its tokens go in where the comment stands.
      plain_open_.push_back(frame.target);
      continue;
    }
    scoped_refptr<DomNode> parent = frame.target;
    // The target may have been moved or removed by script; the replay goes
    // on into it wherever it is now, as the parser's open element.
    // Held: the client may run script that removes it again.
    scoped_refptr<DomNode> made = InsertNode(source, parent.get());
    if (made && client_)
      client_->DidInsertNode(this, made.get());
    // Without a node to put them in, the children are skipped.
    if (made && HasChildren(source))
      stack_.push_back({source, 0, made});
  }
  running_ = false;
  if (stack_.empty() && !finished_) {
    finished_ = true;
    if (client_)
      client_->DidFinishReplay(this);
  }
  return finished_;
}

scoped_refptr<DomNode> HtmlReplay::InsertNode(GumboInternalNode* source,
                                              DomNode* parent) {
  if (!parent)
    return nullptr;
  scoped_refptr<DomNode> node = MakeDomNode(document_.get(), source);
  // Script may have changed the tree so that the parser's node no longer
  // fits (a second root element, say); such nodes are dropped.
  if (!node || !parent->AppendChild(node.get()).ok())
    return nullptr;
  return node;
}

void HtmlReplay::ReplayPlainToken() {
  finished_element_text_line_ = 0;
  finished_element_text_column_ = 0;
  if (next_plain_token_ >= plain_tokens_.size()) {
    // Elements left open at the end of the input finish, innermost first;
    // the body goes on as gumbo's element.
    scoped_refptr<DomNode> finished = std::move(plain_open_.back());
    plain_open_.pop_back();
    if (!plain_open_.empty() && client_ && finished)
      client_->DidFinishElement(this, finished->AsElement());
    return;
  }
  PlainHtmlToken& token = plain_tokens_[next_plain_token_++];
  scoped_refptr<DomNode> parent = plain_open_.back();
  scoped_refptr<DomNode> made;
  switch (token.kind) {
    case PlainHtmlToken::Kind::kStart: {
      scoped_refptr<DomElement> element(
          new DomElement(document_.get(), token.text, DomNamespace::kHtml));
      for (auto& [name, value] : token.attributes)
        element->AppendParsedAttribute(std::move(name), std::move(value));
      MarkParserMadeScript(element.get());
      made = element;
      break;
    }
    case PlainHtmlToken::Kind::kEnd: {
      scoped_refptr<DomNode> finished = std::move(plain_open_.back());
      plain_open_.pop_back();
      if (client_ && finished)
        client_->DidFinishElement(this, finished->AsElement());
      return;
    }
    case PlainHtmlToken::Kind::kText:
      made = CreateDomText(document_.get(), std::move(token.text));
      break;
    case PlainHtmlToken::Kind::kComment:
      made = CreateDomComment(document_.get(), std::move(token.text));
      break;
  }
  // As with gumbo's nodes: one that no longer fits where script left its
  // parent is dropped, and so is its content.
  if (!parent || !parent->AppendChild(made.get()).ok())
    made = nullptr;
  if (made && client_)
    client_->DidInsertNode(this, made.get());
  if (token.kind != PlainHtmlToken::Kind::kStart)
    return;
  if (!token.is_void) {
    plain_open_.push_back(made);
  } else if (made && client_) {
    client_->DidFinishElement(this, made->AsElement());
  }
}

void ParseHtmlDocument(DomDocument* document, std::string_view html) {
  HtmlReplay replay(scoped_refptr<DomDocument>(document), html, nullptr);
  replay.Run();
}

void ParseHtmlDocumentInFull(DomDocument* document, std::string_view html) {
  HtmlReplay replay(scoped_refptr<DomDocument>(document), html, nullptr,
                    HtmlReplay::BodyParsing::kFull);
  replay.Run();
}

namespace {

GumboTag ContextTag(std::string_view context) {
  std::string context_name(context);
  GumboTag tag = gumbo_tag_enum(context_name.c_str());
  if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_LAST)
    tag = GUMBO_TAG_DIV;
  return tag;
}

}  // namespace

scoped_refptr<DomNode> ParseHtmlFragment(DomDocument* document,
                                         std::string_view context,
                                         std::string_view html) {
  // Plain markup takes the linear way; the rest, and markup it gives up on,
  // the full parser.
  if (IsPlainFragmentContext(gumbo_normalized_tagname(ContextTag(context)))) {
    if (scoped_refptr<DomNode> plain = ParsePlainHtmlFragment(document, html))
      return plain;
  }
  return ParseHtmlFragmentInFull(document, context, html);
}

scoped_refptr<DomNode> ParseHtmlFragmentInFull(DomDocument* document,
                                               std::string_view context,
                                               std::string_view html) {
  GumboTag tag = ContextTag(context);
  scoped_refptr<DomNode> fragment = CreateDomFragment(document);
  GumboOptions options = ParseOptions();
  options.fragment_context = tag;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  std::string buffer(html);
  GumboOutput* output =
      gumbo_parse_with_options(&options, buffer.data(), buffer.size());
  // A fragment's nodes are the children of gumbo's root element.
  struct Frame {
    GumboNode* source;
    unsigned next_child;
    DomNode* target;
  };
  std::vector<Frame> stack;
  if (output->root && HasChildren(output->root)) {
    stack.push_back({output->root, 0, fragment.get()});
  }
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const GumboVector& children = frame.source->v.element.children;
    if (frame.next_child >= children.length) {
      stack.pop_back();
      continue;
    }
    auto* source = static_cast<GumboNode*>(children.data[frame.next_child++]);
    scoped_refptr<DomNode> node = MakeDomNode(document, source);
    if (node && frame.target->AppendChild(node.get()).ok() &&
        HasChildren(source)) {
      stack.push_back({source, 0, node.get()});
    }
  }
  gumbo_destroy_output(&options, output);
  return fragment;
}

}  // namespace engine
