// Desktop entries written and read. Values are escaped as the desktop entry
// format wants (\s, \n, \t, \r, \\); the Exec key holds the target quoted as
// one argument, then the argument text, with % doubled (it introduces field
// codes there).
#include "engine/os/os_shortcut_link.h"

#include <cstdio>
#include <map>
#include <vector>

#include "engine/base/file_util.h"
#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

// Converts shortcut properties to the text of a desktop entry and back, and class ids to their
// braced text form. Writing goes from WriteShortcutLink, which for an update first reads the old
// file and lays the new fields over it, through Serialise to an atomic file write. Reading
// collects the keys of the one group named here into a map and then fills the properties from it.
// The fields mask runs through all of this: a set bit means the field was given, even when its
// value is empty. The helpers come in pairs that must stay inverse to each other, in the opposite
// order on reading.
constexpr char kGroup[] = "[Desktop Entry]";
constexpr char kExecKey[] = "Exec";
constexpr char kPathKey[] = "Path";
constexpr char kCommentKey[] = "Comment";
constexpr char kIconKey[] = "Icon";
// Keys with the X- prefix are the format's room for extensions; they hold what the standard keys
// have no place for.
constexpr char kIconIndexKey[] = "X-Vornelle-IconIndex";
constexpr char kAppIdKey[] = "X-Vornelle-AppUserModelId";
constexpr char kToastActivatorKey[] = "X-Vornelle-ToastActivatorClsid";
constexpr char kArgumentsKey[] = "X-Vornelle-Arguments";
// A desktop file has no room for a file this size; refuse to read more.
constexpr size_t kMaxFileSize = 1 << 20;

// Only a space at the very start becomes \s, because the reader trims leading whitespace before it
// unescapes. Two spaces and "a" are written as "\s a" and come back whole. Line breaks must be
// escaped wherever they stand, since a raw one would end the entry.
std::string EscapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

std::string UnescapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to combine with and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        out += next;  // "\\" and anything unknown
    }
  }
  return out;
}

// The target as one quoted Exec argument.
std::string QuoteExecArgument(std::string_view argument) {
  // The target /a b/5%$ becomes "/a b/5%%\$" with the quotes included. EscapeValue later doubles
  // that backslash again for the file, so the two layers must be undone one after the other.
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      out += '\\';
    if (c == '%')
      out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string DoublePercents(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%')
      out += '%';
  }
  return out;
}

// Two percent signs become one and a single one stays, so 5%% gives 5% and a stray %f is left
// unchanged.
std::string UndoublePercents(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
      ++i;
  }
  return out;
}

// Splits an unescaped Exec value into the program (its first argument,
// unquoted) and the rest.
void SplitExec(std::string_view exec, std::string* program, std::string* rest) {
  // After the program has been read, i stands just behind it. For "/a b" -x, with the quotes, the
  // program is /a b and the rest is -x. When the closing quote is missing, i ends one past the
  // length, which is why each later use checks it against the size first.
  size_t i = 0;
  program->clear();
  if (!exec.empty() && exec[0] == '"') {
    for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      // The character after a backslash is taken literally, so an escaped quote does not end the
      // program.
      if (exec[i] == '\\' && i + 1 < exec.size())
        ++i;
      *program += exec[i];
    }
    ++i;  // the closing quote
  } else {
    for (; i < exec.size() && exec[i] != ' '; ++i)
      *program += exec[i];
  }
  *program = UndoublePercents(*program);
  // Exactly one space is skipped, the one Serialise puts in; further spaces belong to the
  // arguments.
  if (i < exec.size() && exec[i] == ' ')
    ++i;
  *rest = i < exec.size() ? UndoublePercents(exec.substr(i)) : std::string();
}

std::string Serialise(const NativePath& path,
                      const ShortcutLinkProperties& properties) {
  std::string name = path.BaseName().value();
  // Cuts the eight characters of the extension, in whatever case it is written, so that
  // App.desktop is shown as App.
  if (EndsWith(name, ".desktop", CompareCase::INSENSITIVE_ASCII))
    name.resize(name.size() - 8);
  std::string text = std::string(kGroup) + "\nType=Application\n";
  text += "Name=" + EscapeValue(name) + "\n";
  const uint32_t fields = properties.fields;
  using Field = ShortcutLinkProperties;
  // A key is written only when its bit is set. An empty description with its bit set gives
  // "Comment=", which reads back as given but empty, while a missing key reads back as not given.
  if (fields & Field::kTarget) {
    std::string exec = QuoteExecArgument(properties.target.value());
    if ((fields & Field::kArguments) && !properties.arguments.empty())
      exec += " " + DoublePercents(properties.arguments);
    // Quoting and percent doubling have already been applied, and the value escape goes on last.
    // The reader removes them in the reverse order, unescaping before SplitExec.
    text += std::string(kExecKey) + "=" + EscapeValue(exec) + "\n";
  }
  // The arguments stand alone too, so that they survive without a target.
  if (fields & Field::kArguments) {
    text += std::string(kArgumentsKey) + "=" +
            EscapeValue(properties.arguments) + "\n";
  }
  if (fields & Field::kWorkingDirectory) {
    text += std::string(kPathKey) + "=" +
            EscapeValue(properties.working_directory.value()) + "\n";
  }
  if (fields & Field::kDescription) {
    text += std::string(kCommentKey) + "=" +
            EscapeValue(properties.description) + "\n";
  }
  if (fields & Field::kIcon) {
    text += std::string(kIconKey) + "=" + EscapeValue(properties.icon.value()) +
            "\n";
    // The index has no bit of its own and travels with the icon.
    text += std::string(kIconIndexKey) + "=" +
            std::to_string(properties.icon_index) + "\n";
  }
  if (fields & Field::kAppId) {
    text +=
        std::string(kAppIdKey) + "=" + EscapeValue(properties.app_id) + "\n";
  }
  if (fields & Field::kToastActivatorClassId) {
    // A zero id gives an empty value here. On reading, the bit is set again and the id keeps its
    // default.
    text += std::string(kToastActivatorKey) + "=" +
            ClassIdToString(properties.toast_activator_class_id) + "\n";
  }
  return text;
}

// Fields given in |update| replace those of |base|.
ShortcutLinkProperties Overlay(ShortcutLinkProperties base,
                               const ShortcutLinkProperties& update) {
  using Field = ShortcutLinkProperties;
  // The bits decide, not the contents: an update with the description bit and an empty text clears
  // the old description, while one without the bit leaves it alone.
  const uint32_t fields = update.fields;
  if (fields & Field::kTarget)
    base.target = update.target;
  if (fields & Field::kWorkingDirectory)
    base.working_directory = update.working_directory;
  if (fields & Field::kArguments)
    base.arguments = update.arguments;
  if (fields & Field::kDescription)
    base.description = update.description;
  if (fields & Field::kIcon) {
    base.icon = update.icon;
    base.icon_index = update.icon_index;
  }
  if (fields & Field::kAppId)
    base.app_id = update.app_id;
  if (fields & Field::kToastActivatorClassId)
    base.toast_activator_class_id = update.toast_activator_class_id;
  // The result counts as given whatever either side gave, so the fields kept from the base are
  // written again.
  base.fields |= fields;
  return base;
}

}  // namespace

bool ClassId::IsZero() const {
  return *this == ClassId();
}

std::string ClassIdToString(const ClassId& id) {
  if (id.IsZero())
    return std::string();
  // Thirty-two hex digits, four hyphens and two braces make 38 characters, plus the terminating
  // zero.
  char text[39];
  std::snprintf(
      text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
      id.data1, id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2],
      id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
  return text;
}

std::optional<ClassId> ParseClassId(std::string_view text) {
  // The braces are optional, but only as a pair: 38 characters with both, or 36 without.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  // The length is tested first, which keeps the fixed positions that follow within the text.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' ||
      text[18] != '-' || text[23] != '-') {
    return std::nullopt;
  }
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      continue;
    if (!IsHexDigit(text[i]))
      return std::nullopt;
    digits += text[i];
  }
  // Reads count digits as one number, so "00A1" gives 161. The longest run asked for is eight
  // digits, which just fills 32 bits.
  auto hex = [&digits](size_t offset, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
      value = value * 16 + HexDigitToInt(digits[offset + i]);
    return value;
  };
  ClassId id;
  id.data1 = hex(0, 8);
  id.data2 = static_cast<uint16_t>(hex(8, 4));
  id.data3 = static_cast<uint16_t>(hex(12, 4));
  // Byte i comes from digits 16 + 2i and the next one; the last byte uses digits 30 and 31, the
  // end of the 32 collected.
  for (size_t i = 0; i < 8; ++i)
    id.data4[i] = static_cast<uint8_t>(hex(16 + i * 2, 2));
  return id;
}

bool WriteShortcutLink(const NativePath& path,
                       const ShortcutLinkProperties& properties,
                       ShortcutLinkOperation operation,
                       std::string* error) {
  ShortcutLinkProperties written = properties;
  // Everything but a create needs a shortcut that can be read at the path. Only an update merges
  // its contents; otherwise the file just has to be there and the given properties are written
  // alone.
  if (operation != ShortcutLinkOperation::kCreate) {
    std::optional<ShortcutLinkProperties> existing = ReadShortcutLink(path);
    if (!existing) {
      *error = "No shortcut to change at '" + path.value() + "'";
      return false;
    }
    if (operation == ShortcutLinkOperation::kUpdate)
      written = Overlay(std::move(*existing), properties);
  }
  // The file is generated anew from the properties, so it holds only the keys Serialise knows, and
  // its Name follows the path.
  if (!WriteFileAtomically(path, Serialise(path, written))) {
    *error = "Cannot write the shortcut '" + path.value() + "'";
    return false;
  }
  return true;
}

std::optional<ShortcutLinkProperties> ReadShortcutLink(const NativePath& path) {
  std::string text;
  if (!ReadFileToString(path, &text, kMaxFileSize))
    return std::nullopt;
  std::map<std::string, std::string> values;
  bool in_group = false;
  bool found_group = false;
  size_t start = 0;
  // The bound includes the size so that a last line without a line break is still handled. Each
  // pass moves start beyond the line's end, and after the last line it is past the size, which
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    // Accepts files with Windows line endings, where the carriage return would otherwise become
    // part of the value.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line[0] == '#')
      continue;
    if (line[0] == '[') {
      // Any other group header switches collecting off, so an Exec key in a later group is not
      // mistaken for the shortcut's own.
      in_group = line == kGroup;
      found_group |= in_group;
      continue;
    }
    // Only the first equals sign separates, so a value such as --mode=fast keeps its own.
    const size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos)
      continue;
    std::string key(TrimWhitespaceASCII(line.substr(0, equals), TRIM_ALL));
    // The first of a repeated key counts; localised keys are not ours.
    values.emplace(key, UnescapeValue(TrimWhitespaceASCII(
                            line.substr(equals + 1), TRIM_LEADING)));
  }
  // A file with the group but no known keys is still a shortcut, with no field set; one without
  // the group is none.
  if (!found_group)
    return std::nullopt;

  using Field = ShortcutLinkProperties;
  ShortcutLinkProperties properties;
  // Leaves the output untouched when the key is missing, which the arguments below depend on.
  auto take = [&values](const char* key, std::string* out) {
    auto it = values.find(key);
    if (it == values.end())
      return false;
    *out = it->second;
    return true;
  };
  std::string value;
  if (take(kExecKey, &value)) {
    std::string program;
    // The arguments found in Exec are provisional: the separate arguments key, read next, replaces
    // them when it exists. An entry without that key still yields the arguments from its command
    // line.
    SplitExec(value, &program, &properties.arguments);
    properties.target = NativePath(program);
    properties.fields |= Field::kTarget;
    if (!properties.arguments.empty())
      properties.fields |= Field::kArguments;
  }
  if (take(kArgumentsKey, &properties.arguments))
    properties.fields |= Field::kArguments;
  if (take(kPathKey, &value)) {
    properties.working_directory = NativePath(value);
    properties.fields |= Field::kWorkingDirectory;
  }
  if (take(kCommentKey, &properties.description))
    properties.fields |= Field::kDescription;
  if (take(kIconKey, &value)) {
    properties.icon = NativePath(value);
    properties.fields |= Field::kIcon;
    int index = 0;
    // An index that is missing or not a number leaves the default, and the icon still counts as
    // given.
    if (take(kIconIndexKey, &value) && StringToInt(value, &index))
      properties.icon_index = index;
  }
  if (take(kAppIdKey, &properties.app_id))
    properties.fields |= Field::kAppId;
  if (take(kToastActivatorKey, &value)) {
    // Set before parsing, so a value that is no class id still marks the field as given, with the
    // id at its default.
    properties.fields |= Field::kToastActivatorClassId;
    if (std::optional<ClassId> id = ParseClassId(value))
      properties.toast_activator_class_id = *id;
  }
  return properties;
}

}  // namespace engine
