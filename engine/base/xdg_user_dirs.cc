// Reading the user-dirs configuration file: a strict reader of the one
// shell-like line form the file is documented to use.
#include "engine/base/xdg_user_dirs.h"

#include <string>

#include "engine/base/environment.h"
#include "engine/base/file_util.h"

namespace engine {

namespace {

// The file holds a dozen short lines; anything far larger is not one.
constexpr size_t kMaxUserDirsFileSize = 64 * 1024;

constexpr std::string_view kHomePrefix = "$HOME";

// Carriage returns count as blanks: files edited elsewhere may carry them.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return text;
}

// The value of one `NAME="value"` line, resolved against `home`; nullopt when
// the line is not for `variable` or is not of the documented form.
std::optional<NativePath> ParseLine(std::string_view line,
                                    std::string_view variable,
                                    const NativePath& home) {
  line = TrimLeadingBlanks(line);
  if (line.size() <= variable.size() || !line.starts_with(variable) ||
      line[variable.size()] != '=') {
    return std::nullopt;
  }
  line.remove_prefix(variable.size() + 1);
  if (line.empty() || line.front() != '"') {
    return std::nullopt;
  }
  line.remove_prefix(1);

  bool from_home = false;
  if (line.starts_with(kHomePrefix)) {
    const std::string_view rest = line.substr(kHomePrefix.size());
    if (rest.empty() || (rest.front() != '/' && rest.front() != '"')) {
      return std::nullopt;  // $HOMEX and the like: another variable.
    }
    from_home = true;
    line.remove_prefix(kHomePrefix.size());
  }

  std::string value;
  bool closed = false;
  size_t i = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      closed = true;
      ++i;
      break;
    }
    if (c == '\\') {
      // Inside double quotes a backslash escapes only these; before any other
      // character it stands for itself.
      if (i + 1 < line.size() && std::string_view("\"\\$`").find(line[i + 1]) !=
                                     std::string_view::npos) {
        value.push_back(line[++i]);
      } else {
        value.push_back(c);
      }
      continue;
    }
    if (c == '$' || c == '`' || c == '\0') {
      return std::nullopt;  // An expansion no shell is run for.
    }
    value.push_back(c);
  }
  if (!closed) {
    return std::nullopt;
  }
  const std::string_view after = TrimLeadingBlanks(line.substr(i));
  if (!after.empty() && after.front() != '#') {
    return std::nullopt;
  }

  if (from_home) {
    if (!value.empty() && value.front() != '/') {
      return std::nullopt;
    }
    // Append joins "/x" as text, also onto a home of "/".
    return (value.empty() ? home : home.Append(value))
        .StripTrailingSeparators();
  }
  if (value.empty() || value.front() != '/') {
    return std::nullopt;  // Relative values are invalid.
  }
  return NativePath(value).StripTrailingSeparators();
}

NativePath UserDirsFilePath(const NativePath& home) {
  const std::optional<std::string> config =
      ProcessEnvironment::Get("XDG_CONFIG_HOME");
  if (config && !config->empty() && (*config)[0] == '/') {
    return NativePath(*config).Append("user-dirs.dirs");
  }
  return home.Append(".config/user-dirs.dirs");
}

}  // namespace

std::optional<NativePath> ParseXdgUserDir(std::string_view contents,
                                          std::string_view variable,
                                          const NativePath& home) {
  std::optional<NativePath> found;
  if (variable.empty()) {
    return found;
  }
  while (!contents.empty()) {
    const size_t end = contents.find('\n');
    const std::string_view line = contents.substr(0, end);
    contents.remove_prefix(end == std::string_view::npos ? contents.size()
                                                         : end + 1);
    if (std::optional<NativePath> path = ParseLine(line, variable, home)) {
      found = std::move(path);
    }
  }
  return found;
}

NativePath GetXdgUserDir(std::string_view variable,
                         std::string_view fallback_name,
                         const NativePath& home) {
  std::string contents;
  if (ReadFileToString(UserDirsFilePath(home), &contents,
                       kMaxUserDirsFileSize)) {
    if (std::optional<NativePath> path =
            ParseXdgUserDir(contents, variable, home)) {
      return *path;
    }
  }
  return home.Append(fallback_name);
}

}  // namespace engine
