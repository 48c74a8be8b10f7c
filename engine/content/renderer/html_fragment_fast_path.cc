// One pass reads the markup into tokens and checks, with counts of the open
// elements that change the rules, that each token is plain nesting; a second
// pass builds the nodes, so that markup given up on makes nothing.
#include "engine/content/renderer/html_fragment_fast_path.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/renderer/dom_document.h"
#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {

namespace {

// Turns plain HTML into tokens or nodes in one forward read, and gives up with false or null where
// names, nesting, characters or references would need the full parser's rules. A table gives each
// accepted tag its flags; Reader keeps a stack of open elements with counts by flag, and tests
// each start tag against those counts. IsPlainText checks the bytes separately, since Reader does
// not look for bad characters itself. ReadPlainBodyTokens hands out tokens up to the body's end
// tag, while ParsePlainHtmlFragment reads to the end and builds nodes, relying on the reader
// having matched the end tags.
enum TagFlag : uint8_t {
  kPhrase = 0,
  // A start tag that closes an open <p>.
  kClosesParagraph = 1 << 0,
  kVoid = 1 << 1,
  kHeading = 1 << 2,
  kListItem = 1 << 3,
  kAnchor = 1 << 4,
  kParagraph = 1 << 5,
};

struct TagRow {
  std::string_view name;
  uint8_t flags;
};

// clang-format off
constexpr TagRow kTags[] = {
    {"div", kClosesParagraph}, {"span", kPhrase}, {"p", kClosesParagraph | kParagraph},
    {"a", kAnchor}, {"li", kClosesParagraph | kListItem},
    {"ul", kClosesParagraph}, {"ol", kClosesParagraph},
    {"section", kClosesParagraph}, {"article", kClosesParagraph},
    {"aside", kClosesParagraph}, {"header", kClosesParagraph},
    {"footer", kClosesParagraph}, {"nav", kClosesParagraph},
    {"main", kClosesParagraph}, {"blockquote", kClosesParagraph},
    {"figure", kClosesParagraph}, {"figcaption", kClosesParagraph},
    {"h1", kClosesParagraph | kHeading}, {"h2", kClosesParagraph | kHeading},
    {"h3", kClosesParagraph | kHeading}, {"h4", kClosesParagraph | kHeading},
    {"h5", kClosesParagraph | kHeading}, {"h6", kClosesParagraph | kHeading},
    {"b", kPhrase}, {"i", kPhrase}, {"em", kPhrase}, {"strong", kPhrase},
    {"small", kPhrase}, {"code", kPhrase}, {"s", kPhrase}, {"u", kPhrase},
    {"label", kPhrase}, {"abbr", kPhrase}, {"cite", kPhrase},
    {"mark", kPhrase}, {"sub", kPhrase}, {"sup", kPhrase}, {"time", kPhrase},
    {"var", kPhrase}, {"kbd", kPhrase}, {"q", kPhrase}, {"dfn", kPhrase},
    {"bdi", kPhrase},
    {"br", kVoid}, {"img", kVoid}, {"wbr", kVoid}, {"hr", kVoid | kClosesParagraph},
};
// Contexts whose content follows the body rules with ordinary text.
constexpr std::string_view kPlainContexts[] = {
    "div", "span", "p", "a", "li", "ul", "ol", "section", "article", "aside",
    "header", "footer", "nav", "main", "blockquote", "figure", "figcaption",
    "h1", "h2", "h3", "h4", "h5", "h6", "b", "i", "em", "strong", "small",
    "code", "s", "u", "label", "abbr", "cite", "mark", "sub", "sup", "time",
    "var", "kbd", "q", "dfn", "bdi", "body", "td", "th", "dd", "dt", "dl",
};
// clang-format on

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsTagSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A custom element's name: a lower-case letter first and a hyphen inside.
bool IsCustomName(std::string_view name) {
  return name.size() > 1 && name[0] >= 'a' && name[0] <= 'z' &&
         name.find('-') != std::string_view::npos;
}

// Null for names the quick way does not take.
const TagRow* FindTag(std::string_view name) {
  for (const TagRow& row : kTags) {
    if (row.name == name)
      return &row;
  }
  // Custom elements share one row with an empty name, so callers may use only its flags. As phrase
  // content, <x-card> is allowed inside an open <p>.
  static constexpr TagRow kCustom = {"", kPhrase};
  return IsCustomName(name) ? &kCustom : nullptr;
}

// Strict UTF-8 without control characters other than tab, newline and form
// feed (the full parser reports or replaces the others).
bool IsPlainText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t size = text.size();
  size_t i = 0;
  // A leading byte order mark is refused, as it is valid UTF-8 that the checks below would let
  // through.
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return false;
  while (i < size) {
    unsigned char c = bytes[i];
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == 0x7F)
        return false;
      ++i;
      continue;
    }
    // Lead bytes 0x80 to 0xC1 give length 0: they are continuation bytes or could only begin an
    // overlong two-byte form.
    int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > size)
      return false;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For C3 A9, 0xC3 gives 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
    uint32_t code = c & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Refuses overlong forms, surrogates, the C1 controls and noncharacters. The last test catches
    // the final two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) ||
        (code & 0xFFFE) == 0xFFFE) {
      return false;
    }
    i += length;
  }
  return true;
}

void AppendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

using Token = PlainHtmlToken;

// Reads a view of the markup without copying it, so the markup must outlive the reader. An
// instance reads once: position, stack and counts are not reset. When Read gives false, the tokens
// pushed so far stay in the caller's vector and must not be used.
class Reader {
 public:
  explicit Reader(std::string_view html, bool stop_at_body_end = false)
      : html_(html), stop_at_body_end_(stop_at_body_end) {}

  // False when the markup needs the full parser.
  bool Read(std::vector<Token>* tokens) {
    // Gathers character data across references and literal '<', so "a &amp; b" becomes one text
    // token, as one text node is wanted for it.
    std::string text;
    while (pos_ < html_.size() && !stopped_) {
      char c = html_[pos_];
      if (c == '<' && IsLiteralLessThan()) {
        text.push_back('<');
        ++pos_;
        continue;
      }
      if (c == '<') {
        // Text is pushed before the markup that ends it, to keep document order; clear() puts the
        // moved-from string back into a known state.
        if (!text.empty()) {
          tokens->push_back({Token::Kind::kText, std::move(text), {}});
          text.clear();
        }
        if (!ReadMarkup(tokens))
          return false;
        continue;
      }
      if (c == '&') {
        if (!ReadReference(&text))
          return false;
        continue;
      }
      size_t end = html_.find_first_of("<&", pos_);
      if (end == std::string_view::npos)
        end = html_.size();
      text.append(html_.substr(pos_, end - pos_));
      pos_ = end;
    }
    if (!text.empty())
      tokens->push_back({Token::Kind::kText, std::move(text), {}});
    return true;
  }

  bool AtEnd() const { return pos_ >= html_.size(); }
  // The '\0' given at the end matches none of the characters the callers accept, so a tag cut off
  // by the end of input fails without a test of its own.
  char Peek() const { return AtEnd() ? '\0' : html_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && IsTagSpace(html_[pos_]))
      ++pos_;
  }

  // Where reading ended: the end of the markup, or the end tag of the body
  // or the document that stopped it.
  size_t end() const { return pos_; }
  // Whether every element opened was closed.
  bool balanced() const { return open_.empty(); }

 private:
  bool ReadMarkup(std::vector<Token>* tokens) {
    const size_t start = pos_;
    ++pos_;  // '<'
    if (html_.substr(pos_, 3) == "!--")
      return ReadComment(tokens);
    bool end_tag = Peek() == '/';
    if (end_tag)
      ++pos_;
    // Turns away "<!doctype", "<?" and "</>", which IsLiteralLessThan has already kept from being
    // text.
    if (!IsAsciiAlpha(Peek()))
      return false;
    std::string name;
    while (!AtEnd() &&
           (IsAsciiAlpha(Peek()) || IsAsciiDigit(Peek()) || Peek() == '-')) {
      name.push_back(Lower(html_[pos_++]));
    }
    // Stops only when nothing is open. With an element still open, "</body>" goes on to FindTag,
    // which has no such name, and the read fails. The position goes back to the '<', so for
    // "x</body>" end() is 1 and the caller can go on from the end tag.
    if (end_tag && stop_at_body_end_ && open_.empty() &&
        (name == "body" || name == "html")) {
      pos_ = start;
      stopped_ = true;
      return true;
    }
    const TagRow* row = FindTag(name);
    if (!row)
      return false;
    if (end_tag) {
      SkipSpace();
      if (Peek() != '>' || !Close(name))
        return false;
      ++pos_;
      tokens->push_back({Token::Kind::kEnd, std::move(name), {}});
      return true;
    }
    Token token{Token::Kind::kStart, std::move(name), {}};
    bool self_closing = false;
    while (true) {
      // An attribute needs white space before it. This also refuses tag names that broke off at an
      // unexpected character: in "<x_y>" the name ends at '_', which is neither spaced nor the end
      // of the tag.
      bool spaced = IsTagSpace(Peek());
      SkipSpace();
      char c = Peek();
      if (c == '>') {
        ++pos_;
        break;
      }
      if (c == '/') {
        if (html_.substr(pos_, 2) != "/>")
          return false;
        pos_ += 2;
        self_closing = true;
        break;
      }
      if (!spaced || !ReadAttribute(&token))
        return false;
    }
    // HTML ignores the slash on an element that is not void, so "<div/>" would stay open; only
    // forms such as "<br/>" pass.
    if (self_closing && !(row->flags & kVoid))
      return false;
    // Must come before the token is moved into the vector, as it reads the name from it.
    if (!Open(token.text, row->flags))
      return false;
    token.is_void = (row->flags & kVoid) != 0;
    tokens->push_back(std::move(token));
    return true;
  }

  bool ReadAttribute(Token* token) {
    char first = Peek();
    if (!IsAsciiAlpha(first) && first != '_' && first != ':')
      return false;
    std::string name;
    while (!AtEnd()) {
      char c = html_[pos_];
      if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '_' && c != ':' &&
          c != '.' && c != '-') {
        break;
      }
      name.push_back(Lower(c));
      ++pos_;
    }
    // Names are compared after lower-casing, so "ID=a id=b" counts as a duplicate and is refused.
    for (const auto& [existing, value] : token->attributes) {
      if (existing == name)
        return false;
    }
    // Remembered because the search for '=' may skip the space that the next attribute needs. In
    // "<p hidden id=a>" the skip ends at 'i', and going back to the space lets ReadMarkup see id
    // as spaced.
    size_t before_space = pos_;
    SkipSpace();
    std::string value;
    if (Peek() != '=') {
      pos_ = before_space;
      // Only the end of the tag or another attribute may follow.
      char c = Peek();
      if (c != '>' && c != '/' && !IsTagSpace(c))
        return false;
      token->attributes.emplace_back(std::move(name), std::move(value));
      return true;
    }
    ++pos_;
    SkipSpace();
    char quote = Peek();
    if (quote == '"' || quote == '\'') {
      ++pos_;
      while (true) {
        if (AtEnd())
          return false;
        char c = html_[pos_];
        if (c == quote) {
          ++pos_;
          break;
        }
        if (c == '&') {
          if (!ReadReference(&value))
            return false;
          continue;
        }
        value.push_back(c);
        ++pos_;
      }
      // The full parser wants a space or the end of the tag next.
      char next = Peek();
      if (next != '>' && next != '/' && !IsTagSpace(next))
        return false;
    } else {
      // Stricter than HTML: a '/' is refused even where it would belong to the value, as in
      // href=a/b. Running out of input is not an error here; ReadMarkup fails when it finds no
      // '>'.
      while (!AtEnd()) {
        char c = html_[pos_];
        if (IsTagSpace(c) || c == '>')
          break;
        if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`' ||
            c == '/') {
          return false;
        }
        if (c == '&') {
          if (!ReadReference(&value))
            return false;
          continue;
        }
        value.push_back(c);
        ++pos_;
      }
      // "id=>" ends up here; an empty value has to be quoted or have no '=' at all.
      if (value.empty())
        return false;
    }
    token->attributes.emplace_back(std::move(name), std::move(value));
    return true;
  }

  // A '<' that starts no tag, comment or declaration stays text.
  bool IsLiteralLessThan() const {
    if (pos_ + 1 >= html_.size())
      return true;
    char next = html_[pos_ + 1];
    return !IsAsciiAlpha(next) && next != '/' && next != '!' && next != '?';
  }

  // `&name;` for the common names and `&#N;` / `&#xH;` for ordinary
  // characters, and a '&' that starts no reference; anything else needs the
  // full parser's table.
  bool ReadReference(std::string* out) {
    std::string_view rest = html_.substr(pos_);
    // Covers "x & y" and a '&' that ends the markup: both keep the '&' as text.
    if (rest.size() < 2 ||
        !(IsAsciiAlpha(rest[1]) || IsAsciiDigit(rest[1]) || rest[1] == '#')) {
      out->push_back('&');
      ++pos_;
      return true;
    }
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"&amp;", "&"},   {"&lt;", "<"},   {"&gt;", ">"},
        {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"},
    };
    // The names include their semicolon, so "&amp" without one matches nothing and falls through
    // to the refusal below.
    for (const auto& [name, text] : kNamed) {
      if (rest.substr(0, name.size()) == name) {
        out->append(text);
        pos_ += name.size();
        return true;
      }
    }
    // Four characters is the shortest numeric form, such as "&#9;".
    if (rest.size() < 4 || rest[1] != '#')
      return false;
    bool hex = rest[2] == 'x' || rest[2] == 'X';
    size_t i = hex ? 3 : 2;
    uint32_t code = 0;
    size_t digits = 0;
    // Seven digits at most keep code within 32 bits, the largest being 0xFFFFFFF. An eighth digit
    // is then found where the ';' should be, and the reference is refused. For "&#65;" the loop
    // gives 6 * 10 + 5 = 65 and stops with i at 4, so the position moves on by 5.
    for (; i < rest.size() && digits < 7; ++i, ++digits) {
      char c = rest[i];
      uint32_t digit;
      if (IsAsciiDigit(c))
        digit = uint32_t(c - '0');
      else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f')
        digit = uint32_t(Lower(c) - 'a' + 10);
      else
        break;
      code = code * (hex ? 16 : 10) + digit;
    }
    if (digits == 0 || i >= rest.size() || rest[i] != ';')
      return false;
    // Leaves out 0x80 to 0x9F, which HTML maps to other characters ("&#128;" is the euro sign), as
    // well as carriage return, zero, surrogates and everything above 0xFFFD.
    bool ordinary = code == '\t' || code == '\n' ||
                    (code >= 0x20 && code <= 0x7E) ||
                    (code >= 0xA0 && code <= 0xD7FF) ||
                    (code >= 0xE000 && code <= 0xFDCF) ||
                    (code >= 0xFDF0 && code <= 0xFFFD);
    if (!ordinary)
      return false;
    AppendUtf8(out, code);
    pos_ += i + 1;
    return true;
  }

  bool ReadComment(std::vector<Token>* tokens) {
    pos_ += 3;  // "!--"
    // The search starts after the opening "<!--", so its hyphens cannot serve as part of the end;
    // "<!---->" gives an empty comment.
    size_t end = html_.find("-->", pos_);
    if (end == std::string_view::npos)
      return false;
    std::string_view data = html_.substr(pos_, end - pos_);
    // Abrupt ends and the "--!>" ending follow rules of their own.
    if (data.substr(0, 1) == ">" || data.substr(0, 2) == "->" ||
        data.find("--!>") != std::string_view::npos) {
      return false;
    }
    tokens->push_back({Token::Kind::kComment, std::string(data), {}});
    pos_ = end + 3;
    return true;
  }

  // The open elements, and counts of those whose presence changes what a
  // start tag does.
  bool Open(const std::string& name, uint8_t flags) {
    // Each refusal is a case where the full parser may close or move elements, such as a <div> in
    // an open <p> or an <a> in an <a>. The counts cover every depth, so an <li> in a list nested
    // in another <li> is refused too, although HTML would simply nest it.
    if ((flags & kClosesParagraph) && paragraphs_ > 0)
      return false;
    if ((flags & kHeading) && headings_ > 0)
      return false;
    if ((flags & kListItem) && list_items_ > 0)
      return false;
    if ((flags & kAnchor) && anchors_ > 0)
      return false;
    // Void elements leave after the checks, so "<p><hr>" is still refused, and before the push,
    // since no end tag will take them off. For the same reason "</br>" never matches in Close.
    if (flags & kVoid)
      return true;
    open_.emplace_back(name, flags);
    Count(flags, 1);
    return true;
  }

  // Only the current element may close: anything else is misnesting.
  bool Close(const std::string& name) {
    // In "<b><i></b>" the top of the stack is i, so the end tag for b fails.
    if (open_.empty() || open_.back().first != name)
      return false;
    // Uses the flags stored by Open, so each count drops by just what it rose; it must come before
    // pop_back removes them.
    Count(open_.back().second, -1);
    open_.pop_back();
    return true;
  }

  void Count(uint8_t flags, int delta) {
    if (flags & kParagraph)
      paragraphs_ += delta;
    if (flags & kHeading)
      headings_ += delta;
    if (flags & kListItem)
      list_items_ += delta;
    if (flags & kAnchor)
      anchors_ += delta;
  }

  std::string_view html_;
  const bool stop_at_body_end_;
  bool stopped_ = false;
  size_t pos_ = 0;
  // Name and flags of each open element, innermost last. The four counts below always agree with
  // its entries.
  std::vector<std::pair<std::string, uint8_t>> open_;
  int paragraphs_ = 0;
  int headings_ = 0;
  int list_items_ = 0;
  int anchors_ = 0;
};

}  // namespace

// The match is exact and the list is lower case, so "DIV" gives false, as does a context with
// content rules of its own, such as "table".
bool IsPlainFragmentContext(std::string_view context) {
  for (std::string_view name : kPlainContexts) {
    if (name == context)
      return true;
  }
  return false;
}

bool IsPlainHtmlTagName(std::string_view name) {
  return FindTag(name) != nullptr;
}

// Elements left open are no failure: they give true with *balanced false. When the result is
// false, *tokens may be partly or wholly filled and must be dropped.
bool ReadPlainBodyTokens(std::string_view html,
                         std::vector<PlainHtmlToken>* tokens,
                         size_t* end,
                         bool* balanced) {
  Reader reader(html, /*stop_at_body_end=*/true);
  if (!reader.Read(tokens))
    return false;
  *end = reader.end();
  *balanced = reader.balanced();
  // Checked last because the end is known only after reading. Bytes from the end tag on are not
  // looked at, so they remain for the caller to judge.
  return IsPlainText(html.substr(0, *end));
}

scoped_refptr<DomNode> ParsePlainHtmlFragment(DomDocument* document,
                                              std::string_view html) {
  // Covers the whole input before any token is made, as the reader copies bytes into names, values
  // and text as they are.
  if (!IsPlainText(html))
    return nullptr;
  std::vector<Token> tokens;
  // Elements still open at the end are accepted: their nodes are already attached when their
  // content is built, so "<div><span>open" needs no closing step.
  if (!Reader(html).Read(&tokens))
    return nullptr;
  scoped_refptr<DomNode> fragment = CreateDomFragment(document);
  // The parent of the next node: a raw pointer, the tree holds it.
  DomNode* parent = fragment.get();
  for (Token& token : tokens) {
    switch (token.kind) {
      case Token::Kind::kStart: {
        // This reference ends with the case; from then on the tree keeps the element alive, which
        // parent relies on.
        scoped_refptr<DomElement> element(
            new DomElement(document, token.text, DomNamespace::kHtml));
        // Attributes are in place before AppendChild, so the element never stands in the tree
        // without them. Tokens are used once, so their strings can be moved out.
        for (auto& [name, value] : token.attributes)
          element->AppendParsedAttribute(std::move(name), std::move(value));
        MarkParserMadeScript(element.get());
        if (!parent->AppendChild(element.get()).ok())
          return nullptr;
        // A void element has no end token, so making it the parent would put the following
        // siblings inside it.
        if (!token.is_void)
          parent = element.get();
        break;
      }
      case Token::Kind::kEnd:
        // Every end token matches an earlier start token, so parent is an element here, never the
        // fragment, and has a parent. For "<b>x</b>" it goes from the fragment to b and back.
        parent = parent->parent();
        break;
      case Token::Kind::kText:
        if (!parent
                 ->AppendChild(
                     CreateDomText(document, std::move(token.text)).get())
                 .ok())
          return nullptr;
        break;
      case Token::Kind::kComment:
        if (!parent
                 ->AppendChild(
                     CreateDomComment(document, std::move(token.text)).get())
                 .ok())
          return nullptr;
        break;
    }
  }
  return fragment;
}

}  // namespace engine
