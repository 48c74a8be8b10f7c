// The selector parser, its writer and right-to-left matching.
#include "engine/content/renderer/dom_selector.h"

#include "engine/content/renderer/dom_element.h"
#include "engine/content/renderer/dom_node.h"

namespace engine {

namespace {

using Kind = DomSimpleSelector::Kind;
using Match = DomSimpleSelector::Match;
using Combinator = DomCompoundSelector::Combinator;

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

bool IsNameStart(char c) {
  // Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 character passes through
  // byte by byte without being decoded. The cast matters because char may be signed, which would
  // make those bytes negative and fail the comparison.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

void AppendUtf8(std::string* out, unsigned code_point) {
  // Zero, surrogates and values past the Unicode range have no valid encoding here, so they become
  // U+FFFD before the length is chosen. As an example of the two-byte branch, 0xE9 yields the
  // bytes C3 A9.
  if (code_point == 0 || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = 0xFFFD;
  }
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

class SelectorParser {
 public:
  // The parser only views the text, so the characters behind it must outlive the parser.
  explicit SelectorParser(std::string_view text) : text_(text) {}

  // Reads a comma-separated list and succeeds only if the whole text is consumed. Empty text and a
  // trailing comma, as in "a,", both fail because another selector is required each time round. On
  // failure, out may already hold the selectors read before the error, so the caller has to
  // discard it.
  bool Parse(std::vector<std::vector<DomCompoundSelector>>* out) {
    while (true) {
      SkipWhitespace();
      std::vector<DomCompoundSelector> selector;
      if (!ParseComplex(&selector))
        return false;
      out->push_back(std::move(selector));
      if (AtEnd())
        return true;
      if (Peek() != ',')
        return false;
      ++position_;
    }
  }

 private:
  bool AtEnd() const { return position_ >= text_.size(); }
  // Returns NUL past the end, which lets callers look ahead without bounds checks. A real NUL in
  // the text looks the same, so code that must tell them apart also checks AtEnd() or the size.
  char Peek(size_t ahead = 0) const {
    return position_ + ahead < text_.size() ? text_[position_ + ahead] : '\0';
  }
  bool SkipWhitespace() {
    size_t start = position_;
    while (!AtEnd() && IsWhitespace(Peek()))
      ++position_;
    return position_ > start;
  }

  // A backslash starts an escape only if a character follows and it is not a newline of some kind.
  // The explicit size check is needed because Peek() alone would report a missing character as
  // NUL.
  bool StartsEscape(size_t ahead = 0) const {
    return Peek(ahead) == '\\' && position_ + ahead + 1 < text_.size() &&
           Peek(ahead + 1) != '\n' && Peek(ahead + 1) != '\r' &&
           Peek(ahead + 1) != '\f';
  }
  // A leading '-' needs a name start, a second '-' or an escape after it. So "-a" and "--" begin
  // identifiers, while "-1" and a lone "-" do not.
  bool StartsIdentifier() const {
    if (IsNameStart(Peek()) || StartsEscape())
      return true;
    if (Peek() == '-')
      return IsNameStart(Peek(1)) || Peek(1) == '-' || StartsEscape(1);
    return false;
  }

  // After the backslash: hex digits and one optional whitespace, or one
  // character as itself.
  void ConsumeEscape(std::string* out) {
    ++position_;  // The backslash.
    if (IsHexDigit(Peek())) {
      unsigned code_point = 0;
      // Stopping at six digits keeps the value at or below 0xFFFFFF, so it can't overflow;
      // AppendUtf8 then replaces anything out of range.
      for (int i = 0; i < 6 && IsHexDigit(Peek()); ++i) {
        char c = Peek();
        // Setting bit 0x20 lowercases the letter, so 'F' and 'f' both give 15. With "\31 " the
        // loop computes 3 * 16 + 1 = 0x31, the character '1'.
        code_point =
            code_point * 16 +
            static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        ++position_;
      }
      // This whitespace only ends the escape and is not part of the name. It lets a hex digit
      // follow as an ordinary character: "\31 a" reads as "1a", whereas "\31a" is the single code
      // point 0x31A.
      if (IsWhitespace(Peek()))
        ++position_;
      AppendUtf8(out, code_point);
      return;
    }
    // Callers make sure a character follows the backslash, so NUL here is a real one in the text.
    // For a multi-byte character only the first byte is copied; the caller's loop picks up the
    // rest as ordinary characters.
    if (Peek() == '\0')
      AppendUtf8(out, 0xFFFD);
    else
      out->push_back(Peek());
    ++position_;
  }

  // Appends the decoded name to out, without its escapes. On success at least one byte was added,
  // because StartsIdentifier() guarantees that the loop consumes something. On failure out may
  // hold part of a name.
  bool ConsumeIdentifier(std::string* out) {
    if (!StartsIdentifier())
      return false;
    while (!AtEnd()) {
      if (StartsEscape()) {
        ConsumeEscape(out);
      } else if (IsNameChar(Peek())) {
        out->push_back(Peek());
        ++position_;
      } else if (Peek() == '\\' || Peek() == '\0') {
        return false;  // A broken escape or a NUL.
      } else {
        break;
      }
    }
    return true;
  }

  // Expects the position to be on the opening quote, and remembers it so that the other kind of
  // quote can appear inside unescaped. On success the position is just past the closing quote and
  // out has the decoded text, which may be empty.
  bool ConsumeString(std::string* out) {
    char quote = Peek();
    ++position_;
    while (!AtEnd()) {
      char c = Peek();
      if (c == quote) {
        ++position_;
        return true;
      }
      if (c == '\n' || c == '\r' || c == '\f' || c == '\0')
        return false;
      if (c == '\\') {
        if (position_ + 1 >= text_.size())
          return false;
        // Escaped newlines have to be handled before ConsumeEscape(), which would copy the newline
        // into the value instead of dropping it.
        char next = Peek(1);
        if (next == '\n' || next == '\f') {
          position_ += 2;  // An escaped newline continues the string.
          continue;
        }
        if (next == '\r') {
          // A CR LF pair counts as one newline, so backslash, CR and LF are skipped together;
          // otherwise the LF left behind would fail the string.
          position_ += Peek(2) == '\n' ? 3 : 2;
          continue;
        }
        ConsumeEscape(out);
        continue;
      }
      out->push_back(c);
      ++position_;
    }
    return false;  // Unterminated.
  }

  bool ParseAttribute(DomSimpleSelector* simple) {
    ++position_;  // '['
    SkipWhitespace();
    simple->kind = Kind::kAttribute;
    if (!ConsumeIdentifier(&simple->name))
      return false;
    SkipWhitespace();
    // A bare [name] leaves match as the struct was constructed, and so depends on that default
    // being kExists.
    if (Peek() == ']') {
      ++position_;
      return true;
    }
    char op = Peek();
    if (op == '=') {
      simple->match = Match::kEquals;
      // One-character and two-character operators advance by different amounts. Anything else,
      // such as "|=", fails the parse.
      ++position_;
    } else if ((op == '~' || op == '^' || op == '$' || op == '*') &&
               Peek(1) == '=') {
      simple->match = op == '~'   ? Match::kToken
                      : op == '^' ? Match::kPrefix
                      : op == '$' ? Match::kSuffix
                                  : Match::kContains;
      position_ += 2;
    } else {
      return false;
    }
    SkipWhitespace();
    if (Peek() == '"' || Peek() == '\'') {
      if (!ConsumeString(&simple->value))
        return false;
    } else if (!ConsumeIdentifier(&simple->value)) {
      // An unquoted value must be an identifier, so [a=b] parses but [a=1] fails and needs quotes.
      return false;
    }
    SkipWhitespace();
    if (Peek() != ']')
      return false;
    ++position_;
    return true;
  }

  // A type or '*' may only come first, followed by any number of ids, classes and attributes.
  // Reading stops without an error at the first character that fits none of these, and the caller
  // decides whether it is legal there. An empty compound is a failure, which is how "a >" and
  // "a,,b" are rejected.
  bool ParseCompound(DomCompoundSelector* compound) {
    if (Peek() == '*') {
      ++position_;
      compound->parts.push_back({Kind::kUniversal, "", Match::kExists, ""});
    } else if (StartsIdentifier()) {
      DomSimpleSelector type;
      type.kind = Kind::kType;
      if (!ConsumeIdentifier(&type.name))
        return false;
      compound->parts.push_back(std::move(type));
    }
    while (!AtEnd()) {
      char c = Peek();
      DomSimpleSelector simple;
      if (c == '#' || c == '.') {
        ++position_;
        simple.kind = c == '#' ? Kind::kId : Kind::kClass;
        if (!ConsumeIdentifier(&simple.name))
          return false;
      } else if (c == '[') {
        if (!ParseAttribute(&simple))
          return false;
      } else {
        break;
      }
      compound->parts.push_back(std::move(simple));
    }
    return !compound->parts.empty();
  }

  // Stores compounds in source order, each carrying the combinator that links it to the one on its
  // left; the first one's combinator is never consulted. Returns true only at the end of the text
  // or on a comma, which is left for Parse().
  bool ParseComplex(std::vector<DomCompoundSelector>* selector) {
    DomCompoundSelector first;
    if (!ParseCompound(&first))
      return false;
    selector->push_back(std::move(first));
    while (true) {
      bool had_space = SkipWhitespace();
      if (AtEnd() || Peek() == ',')
        return true;
      DomCompoundSelector next;
      if (Peek() == '>') {
        ++position_;
        SkipWhitespace();
        next.combinator = Combinator::kChild;
      } else if (!had_space) {
        // With neither whitespace nor '>' in between, the previous compound stopped at something
        // it can't read. This is where "a:hover" and ".a*" fail.
        return false;
      }
      if (!ParseCompound(&next))
        return false;
      selector->push_back(std::move(next));
    }
  }

  std::string_view text_;
  size_t position_ = 0;
};

// Writes a name so that ConsumeIdentifier() reads the same one back. Characters that aren't plain
// become hex escapes: "1a" is written as "\31 a" and "-" as "\2d ".
void AppendIdentifier(std::string* out, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool plain = IsNameChar(c);
    // A leading digit, or a digit after a leading '-', must be escaped; so
    // must a lone '-'.
    if (c >= '0' && c <= '9' && (i == 0 || (i == 1 && name[0] == '-')))
      plain = false;
    if (c == '-' && i == 0 && name.size() == 1)
      plain = false;
    if (plain) {
      out->push_back(c);
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char u = static_cast<unsigned char>(c);
    out->push_back('\\');
    if (u >= 0x10)
      out->push_back(kHex[u >> 4]);
    out->push_back(kHex[u & 0xF]);
    // The space is always written, since without it a following hex digit would be read as part of
    // the escape.
    out->push_back(' ');
  }
}

void AppendString(std::string* out, std::string_view value) {
  out->push_back('"');
  for (char c : value) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (c == '\n' || c == '\r' || c == '\f') {
      // A raw newline would make ConsumeString() fail, and a backslash before it would drop it, so
      // it is written as a hex escape; LF becomes "\a ".
      AppendIdentifier(out, std::string_view(&c, 1));
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
    if (x != y)
      return false;
  }
  return true;
}

bool MatchesSimple(const DomElement* element, const DomSimpleSelector& simple) {
  switch (simple.kind) {
    case Kind::kUniversal:
      return true;
    case Kind::kType:
      // Type names ignore ASCII case on HTML elements and must match exactly on others.
      return element->IsHtml()
                 ? EqualsIgnoringAsciiCase(element->local_name(), simple.name)
                 : element->local_name() == simple.name;
    case Kind::kId:
      return !element->id().empty() && element->id() == simple.name;
    case Kind::kClass:
      return element->HasClass(simple.name);
    case Kind::kAttribute:
      break;
  }
  const std::string* value = element->GetAttribute(simple.name);
  if (!value)
    return false;
  const std::string& wanted = simple.value;
  switch (simple.match) {
    case Match::kExists:
      return true;
    case Match::kEquals:
      return *value == wanted;
    case Match::kToken:
      for (const std::string& token : SplitDomTokens(*value)) {
        if (token == wanted)
          return true;
      }
      return false;
    case Match::kPrefix:
      // An empty value never matches for prefix, suffix or contains, although the string functions
      // would find it everywhere. If the attribute is shorter than the wanted prefix, compare()
      // returns non-zero.
      return !wanted.empty() && value->compare(0, wanted.size(), wanted) == 0;
    case Match::kSuffix:
      // The size check must come first, because the subtraction below is unsigned and would wrap
      // for a shorter attribute value.
      return !wanted.empty() && value->size() >= wanted.size() &&
             value->compare(value->size() - wanted.size(), wanted.size(),
                            wanted) == 0;
    case Match::kContains:
      return !wanted.empty() && value->find(wanted) != std::string::npos;
  }
  return false;
}

bool MatchesCompound(const DomElement* element,
                     const DomCompoundSelector& compound) {
  for (const DomSimpleSelector& simple : compound.parts) {
    if (!MatchesSimple(element, simple))
      return false;
  }
  return true;
}

const DomElement* NearestAncestorMatching(const DomElement* element,
                                          const DomCompoundSelector& compound) {
  for (const DomElement* ancestor = element->parent_element(); ancestor;
       ancestor = ancestor->parent_element()) {
    if (MatchesCompound(ancestor, compound))
      return ancestor;
  }
  return nullptr;
}

// Right to left, without recursion. A failed child step retries the last
// descendant step higher up; a failed descendant step fails the whole
// selector, since higher elements have fewer ancestors still.
bool MatchesComplex(const DomElement* element,
                    const std::vector<DomCompoundSelector>& compounds) {
  // The list must not be empty, or this index wraps; ParseComplex() always stores at least one
  // compound.
  size_t index = compounds.size() - 1;
  if (!MatchesCompound(element, compounds[index]))
    return false;
  const DomElement* current = element;
  bool can_retry = false;
  size_t retry_index = 0;
  const DomElement* retry_from = nullptr;
  // At the top of each pass, current matches compounds[index]. Take "a > b c" and a c nested as a,
  // b1, x, b2, c. The nearest b is b2, but its parent x is not an a, so the search resumes above
  // b2, finds b1, and its parent a completes the match.
  while (index > 0) {
    const DomCompoundSelector& left = compounds[index - 1];
    if (compounds[index].combinator == Combinator::kChild) {
      const DomElement* parent = current->parent_element();
      if (parent && MatchesCompound(parent, left)) {
        current = parent;
        --index;
        continue;
      }
      if (!can_retry)
        return false;
      index = retry_index;
      current = retry_from;
    }
    // A retry may just have changed index, so the compound is looked up again here instead of
    // using left. Each retry starts from a strictly higher ancestor, so the loop ends.
    const DomElement* ancestor =
        NearestAncestorMatching(current, compounds[index - 1]);
    if (!ancestor)
      return false;
    can_retry = true;
    retry_index = index;
    retry_from = ancestor;
    current = ancestor;
    --index;
  }
  return true;
}

}  // namespace

// static
std::optional<DomSelectorList> DomSelectorList::Parse(std::string_view text,
                                                      DomStatus* status) {
  DomSelectorList list;
  SelectorParser parser(text);
  if (!parser.Parse(&list.selectors_)) {
    // The status pointer is optional; when given, it is written on both success and failure.
    if (status) {
      *status =
          DomStatus(DomExceptionCode::kSyntaxError,
                    "'" + std::string(text) + "' is not a valid selector.");
    }
    return std::nullopt;
  }
  if (status)
    *status = DomStatus::Ok();
  return list;
}

bool DomSelectorList::Matches(const DomElement* element) const {
  for (const auto& compounds : selectors_) {
    if (MatchesComplex(element, compounds))
      return true;
  }
  return false;
}

std::string DomSelectorList::ToString() const {
  std::string out;
  for (const auto& compounds : selectors_) {
    // Each selector writes at least one character, so a non-empty string means that one came
    // before.
    if (!out.empty())
      out += ", ";
    for (size_t i = 0; i < compounds.size(); ++i) {
      if (i > 0) {
        out += compounds[i].combinator == Combinator::kChild ? " > " : " ";
      }
      for (const DomSimpleSelector& simple : compounds[i].parts) {
        switch (simple.kind) {
          case Kind::kUniversal:
            out += '*';
            break;
          case Kind::kType:
            AppendIdentifier(&out, simple.name);
            break;
          case Kind::kId:
            out += '#';
            AppendIdentifier(&out, simple.name);
            break;
          case Kind::kClass:
            out += '.';
            AppendIdentifier(&out, simple.name);
            break;
          case Kind::kAttribute: {
            out += '[';
            AppendIdentifier(&out, simple.name);
            // clang-format off
            static constexpr const char* kOperators[] = {
                "", "=", "~=", "^=", "$=", "*="};
            // clang-format on
            if (simple.match != Match::kExists) {
              // The Match value is the index, so the operator table has to stay in the same order
              // as the enum.
              out += kOperators[static_cast<int>(simple.match)];
              AppendString(&out, simple.value);
            }
            out += ']';
            break;
          }
        }
      }
    }
  }
  return out;
}

// The walk begins at the first child, so root itself is never returned. Matching still climbs
// through parent_element() without stopping at root, so ancestors at or above root can satisfy the
// left-hand compounds.
DomElement* QuerySelectorFirst(const DomNode* root,
                               const DomSelectorList& selectors) {
  for (DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    DomElement* element = node->AsElement();
    if (element && selectors.Matches(element))
      return element;
  }
  return nullptr;
}

std::vector<DomElement*> QuerySelectorAll(const DomNode* root,
                                          const DomSelectorList& selectors) {
  std::vector<DomElement*> found;
  for (DomNode* node = root->first_child(); node;
       node = node->NextInPreOrder(root)) {
    DomElement* element = node->AsElement();
    if (element && selectors.Matches(element))
      found.push_back(element);
  }
  return found;
}

// The element itself is tested before its ancestors, and a null element gives null.
DomElement* ClosestMatching(DomElement* element,
                            const DomSelectorList& selectors) {
  for (DomElement* candidate = element; candidate;
       candidate = candidate->parent_element()) {
    if (selectors.Matches(candidate))
      return candidate;
  }
  return nullptr;
}

}  // namespace engine
