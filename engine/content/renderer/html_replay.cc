// gumbo's tree replayed into the live document, node by node.
#include "engine/content/renderer/html_replay.h"

#include <gumbo.h>

#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/html_fragment_fast_path.h"

namespace engine {

namespace {

GumboOptions ParseOptions() {
  GumboOptions options = kGumboDefaultOptions;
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

}  // namespace

HtmlReplay::HtmlReplay(scoped_refptr<DomDocument> document,
                       std::string_view html,
                       HtmlReplayClient* client)
    : document_(std::move(document)), client_(client), html_(html) {
  GumboOptions options = ParseOptions();
  output_ = gumbo_parse_with_options(&options, html_.data(), html_.size());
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
  while (!stack_.empty() && !paused_) {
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

void ParseHtmlDocument(DomDocument* document, std::string_view html) {
  HtmlReplay replay(scoped_refptr<DomDocument>(document), html, nullptr);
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
