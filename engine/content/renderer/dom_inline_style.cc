// The declaration-list parser and writer of inline styles.
#include "engine/content/renderer/dom_inline_style.h"

#include <algorithm>
#include <optional>

namespace engine {

namespace {

// Style text is turned into an ordered list of declarations, edited by name and written back as
// text. Parse cuts the text with ScanDeclaration and passes balanced pieces to ParseDeclaration,
// dropping those that fail without losing the ones after them. SetProperty sends its input through
// the same Parse, so both ways in accept the same values. Names are stored as LowerName gives
// them, and lookups put their argument in that form first. Both ways in keep one declaration per
// name.
bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhitespace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsWhitespace(text.back()))
    text.remove_suffix(1);
  return text;
}

bool IsValidName(std::string_view name) {
  if (name.empty())
    return false;
  for (char c : name) {
    // Bytes from 0x80 up are accepted, so UTF-8 names pass. The cast matters because a plain char
    // may be signed, and the comparison would then never hold.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              static_cast<unsigned char>(c) >= 0x80;
    if (!ok)
      return false;
  }
  return !(name[0] >= '0' && name[0] <= '9') && name != "-";
}

// Only ASCII letters change, so the result does not depend on the locale: "Color" becomes "color",
// while "--Main" stays as it is.
std::string LowerName(std::string_view name) {
  std::string lower(name);
  if (lower.rfind("--", 0) == 0)
    return lower;  // Custom properties keep their case.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Splits at the first top-level ';' (or the end). Returns the length of the
// declaration and sets `balanced` when its strings and brackets close.
size_t ScanDeclaration(std::string_view text, bool* balanced) {
  // Holds the closing characters still awaited, innermost last. In "url(a;b);c" the first
  // semicolon is passed over because ')' is pending, and the scan stops at the second, returning
  // 8.
  std::vector<char> closers;
  char quote = 0;
  size_t i = 0;
  *balanced = true;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A backslash hides the next character both inside and outside strings, so "\;" does not end
    // the declaration. With nothing after it, the declaration is spoilt.
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        *balanced = false;
        return text.size();
      }
      ++i;
      continue;
    }
    if (quote) {
      if (c == quote)
        quote = 0;
      else if (c == '\n' || c == '\r' || c == '\f')
        *balanced = false;  // A broken string spoils the declaration.
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
    } else if (c == ')' || c == ']' || c == '}') {
      // A stray closer marks the declaration bad, but the scan goes on to its semicolon. In
      // "a)b;c:d" only "a)b" is lost.
      if (closers.empty() || closers.back() != c)
        *balanced = false;
      else
        closers.pop_back();
    } else if (c == ';' && closers.empty()) {
      break;
    }
  }
  if (quote || !closers.empty())
    *balanced = false;
  return i;
}

// One declaration's text (no ';'), or nullopt when it does not parse.
std::optional<DomStyleDeclaration> ParseDeclaration(std::string_view text) {
  // The first colon separates name and value; later ones belong to the value, so "a:b:c" gives the
  // name "a" and the value "b:c".
  size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  std::string_view name = Trim(text.substr(0, colon));
  std::string_view value = Trim(text.substr(colon + 1));
  if (!IsValidName(name))
    return std::nullopt;
  DomStyleDeclaration declaration;
  declaration.name = LowerName(name);
  // A trailing "!important" (any case, space allowed after the '!').
  size_t bang = value.rfind('!');
  // Only the text after the last '!' is tested. "red ! IMPORTANT" gives "red" with the flag set,
  // while any other word after the '!' stays in the value.
  if (bang != std::string_view::npos) {
    std::string_view flag = Trim(value.substr(bang + 1));
    std::string lower = LowerName(flag);
    if (lower == "important") {
      declaration.important = true;
      value = Trim(value.substr(0, bang));
    }
  }
  // A value ending in a backslash would escape the ';' written after it.
  if (value.empty() || value.back() == '\\')
    return std::nullopt;
  declaration.value = std::string(value);
  return declaration;
}

}  // namespace

// static
DomInlineStyle DomInlineStyle::Parse(std::string_view text) {
  DomInlineStyle style;
  while (!text.empty()) {
    bool balanced = false;
    size_t length = ScanDeclaration(text, &balanced);
    std::optional<DomStyleDeclaration> declaration =
        balanced ? ParseDeclaration(text.substr(0, length)) : std::nullopt;
    if (declaration) {
      // The last declaration of a name wins; it goes to the end.
      auto& list = style.declarations_;
      // With "color: red; top: 0; color: blue" the list ends up as top, then color with the value
      // blue.
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const DomStyleDeclaration& d) {
                                  return d.name == declaration->name;
                                }),
                 list.end());
      list.push_back(std::move(*declaration));
    }
    // The extra 1 steps over the semicolon, and min() covers a last declaration without one. At
    // least one character goes each time, so the loop ends even for ";;".
    text.remove_prefix(std::min(length + 1, text.size()));
  }
  return style;
}

std::string DomInlineStyle::GetPropertyValue(std::string_view name) const {
  std::string key = LowerName(Trim(name));
  for (const DomStyleDeclaration& declaration : declarations_) {
    if (declaration.name == key)
      return declaration.value;
  }
  return "";
}

std::string DomInlineStyle::GetPropertyPriority(std::string_view name) const {
  std::string key = LowerName(Trim(name));
  for (const DomStyleDeclaration& declaration : declarations_) {
    // An absent property and one without the flag both give an empty string, so the result cannot
    // tell them apart.
    if (declaration.name == key)
      return declaration.important ? "important" : "";
  }
  return "";
}

bool DomInlineStyle::SetProperty(std::string_view name,
                                 std::string_view value,
                                 bool important) {
  std::string_view trimmed_name = Trim(name);
  if (!IsValidName(trimmed_name))
    return false;
  std::string_view trimmed = Trim(value);
  // An empty value means removal, and it succeeds even when the property was not there.
  if (trimmed.empty()) {
    RemoveProperty(trimmed_name);
    return true;
  }
  // The value must read back as exactly itself.
  std::string text = std::string(trimmed_name) + ": " + std::string(trimmed) +
                     (important ? " !important" : "");
  // "red; top: 0" is refused because it parses into two declarations. "red !important" passed as
  // the value is refused too, since Parse strips the flag and the value no longer matches.
  DomInlineStyle check = Parse(text);
  if (check.declarations_.size() != 1 ||
      check.declarations_[0].value != trimmed ||
      check.declarations_[0].important != important) {
    return false;
  }
  bool balanced = false;
  // The scan must reach the end of the text; stopping earlier means that it met a top-level
  // semicolon.
  if (ScanDeclaration(text, &balanced) != text.size() || !balanced)
    return false;
  DomStyleDeclaration declaration = std::move(check.declarations_[0]);
  // An existing declaration is replaced where it stands, whereas Parse moves a repeated name to
  // the end.
  for (DomStyleDeclaration& existing : declarations_) {
    if (existing.name == declaration.name) {
      existing = std::move(declaration);
      return true;
    }
  }
  declarations_.push_back(std::move(declaration));
  return true;
}

std::string DomInlineStyle::RemoveProperty(std::string_view name) {
  std::string key = LowerName(Trim(name));
  for (auto it = declarations_.begin(); it != declarations_.end(); ++it) {
    if (it->name == key) {
      // The value is moved out first, because erase() destroys the declaration. Names are unique
      // in the list, so the first match is the only one.
      std::string value = std::move(it->value);
      declarations_.erase(it);
      return value;
    }
  }
  return "";
}

// Declarations come out in list order with one space between them, such as "color: red; top: 0
// !important;".
std::string DomInlineStyle::CssText() const {
  std::string text;
  for (const DomStyleDeclaration& declaration : declarations_) {
    if (!text.empty())
      text += ' ';
    text += declaration.name;
    text += ": ";
    text += declaration.value;
    if (declaration.important)
      text += " !important";
    text += ';';
  }
  return text;
}

std::string CssPropertyFromCamelCase(std::string_view camel) {
  if (camel == "cssFloat")
    return "float";
  std::string name;
  for (char c : camel) {
    // Each capital becomes a hyphen and its lower-case letter: "backgroundColor" gives
    // "background-color" and "WebkitTransform" gives "-webkit-transform".
    if (c >= 'A' && c <= 'Z') {
      name += '-';
      name += static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      name += c;
    } else {
      // Anything but an ASCII letter, such as a digit or hyphen, means that this is no camel-case
      // property name, and the empty result says so.
      return "";
    }
  }
  // Vendor prefixes written in camel case start with a lower-case letter.
  for (const char* prefix : {"webkit-", "moz-", "ms-"}) {
    // "webkitTransform" has become "webkit-transform" by now and gets its leading hyphen here. The
    // capitalised spelling already has one and does not match.
    if (name.rfind(prefix, 0) == 0)
      return "-" + name;
  }
  return name;
}

}  // namespace engine
