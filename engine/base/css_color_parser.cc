// CSS colour text to ARGB values.
#include "engine/base/css_color_parser.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/string_number_conversions.h"
#include "engine/base/string_util.h"

namespace engine {

namespace {

// Turns CSS colour text into one packed value with alpha in the top byte, followed by red, green
// and blue. ParseCssColor trims the text and chooses a route by its shape: hex digits after "#", a
// function with parentheses, or a name. The function route first splits its arguments into three
// channels and an optional alpha, then converts each of them. A failure at any stage travels up as
// an empty optional and ends as a false return. The only shared data is the constant name table,
// whose order the lookup depends on.
struct NamedColor {
  const char* name;
  ArgbColor rgb;  // Opaque: alpha is added on lookup.
};

// The named colours of CSS, in alphabetical order (looked up by binary search).
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Each argument must already be 0-255, since nothing is masked and a larger value would spill into
// the neighbouring byte. Casting before the shift matters because 255 << 24 does not fit an int.
// For example, (255, 255, 128, 0) gives 0xFFFF8000.
ArgbColor MakeArgb(int alpha, int red, int green, int blue) {
  return (static_cast<ArgbColor>(alpha) << 24) |
         (static_cast<ArgbColor>(red) << 16) |
         (static_cast<ArgbColor>(green) << 8) | static_cast<ArgbColor>(blue);
}

int ClampChannel(double value) {
  // std::clamp would pass a NaN through, and rounding one to an integer has no defined result.
  if (std::isnan(value))
    return 0;
  // Clamping comes before the conversion, so large values cannot overflow it. Halves round up
  // here: 127.5 becomes 128.
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::optional<ArgbColor> ParseHex(std::string_view digits) {
  // HexDigitToInt is only reached with real hex digits. Empty text passes this test and is refused
  // by the switch on length below.
  if (!std::all_of(digits.begin(), digits.end(), IsHexDigit))
    return std::nullopt;
  auto nibble = [&](size_t i) { return HexDigitToInt(digits[i]); };
  auto byte = [&](size_t i) { return nibble(i) * 16 + nibble(i + 1); };
  switch (digits.size()) {
    case 3:
    case 4: {
      // Multiplying by 17 repeats the digit, as the short form requires: "8" becomes 8 * 17 = 136,
      // which is 0x88, and "f" becomes 255.
      int alpha = digits.size() == 4 ? nibble(3) * 17 : 255;
      return MakeArgb(alpha, nibble(0) * 17, nibble(1) * 17, nibble(2) * 17);
    }
    case 6:
    case 8: {
      // Alpha comes last in the text but first in the result, so "ff800080" becomes 0x80FF8000.
      int alpha = digits.size() == 8 ? byte(6) : 255;
      return MakeArgb(alpha, byte(0), byte(2), byte(4));
    }
    // Other lengths, such as 0, 5 or 7 digits, have no meaning as a colour.
    default:
      return std::nullopt;
  }
}

// A number, optionally followed by `unit` (compared without case). Sets
// `had_unit` when it was there.
std::optional<double> ParseNumberWithUnit(std::string_view text,
                                          std::string_view unit,
                                          bool* had_unit) {
  *had_unit = false;
  // The text must be longer than the unit, so a lone "%" keeps its sign and is then refused by the
  // character check.
  if (!unit.empty() && text.size() > unit.size() &&
      EqualsCaseInsensitiveASCII(text.substr(text.size() - unit.size()),
                                 unit)) {
    // Shortens only the local view; the caller's text is unchanged.
    text.remove_suffix(unit.size());
    *had_unit = true;
  }
  // StringToDouble would also take "inf" and "nan"; CSS numbers are digits.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return IsAsciiDigit(c) || c == '.' || c == '-' || c == '+' ||
               c == 'e' || c == 'E';
      })) {
    return std::nullopt;
  }
  double value;
  // The character check still lets through shapes such as "1-2", so the conversion has the final
  // word. A result that is not finite is refused too.
  if (!StringToDouble(text, &value) || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A channel of rgb(): 0-255, or a percentage of 255.
std::optional<int> ParseRgbChannel(std::string_view text) {
  bool percent;
  std::optional<double> value = ParseNumberWithUnit(text, "%", &percent);
  if (!value)
    return std::nullopt;
  // Out-of-range channels are clamped, not refused: "300" gives 255 and "-5" gives 0. "50%" is 50
  // * 255 / 100 = 127.5, which rounds to 128.
  return ClampChannel(percent ? *value * 255 / 100 : *value);
}

// Alpha: 0-1, or a percentage.
std::optional<int> ParseAlpha(std::string_view text) {
  bool percent;
  std::optional<double> value = ParseNumberWithUnit(text, "%", &percent);
  if (!value)
    return std::nullopt;
  // Both spellings are brought to a 0-1 fraction first, so "0.5" and "50%" each end as 128, and
  // "2" is treated as fully opaque.
  double fraction = std::clamp(percent ? *value / 100 : *value, 0.0, 1.0);
  return static_cast<int>(std::lround(fraction * 255));
}

// Unlike the rgb() channels, the "%" is compulsory here: "50" is refused, "50%" gives 0.5 and
// "120%" is clamped to 1.0.
std::optional<double> ParsePercentage(std::string_view text) {
  bool percent;
  std::optional<double> value = ParseNumberWithUnit(text, "%", &percent);
  if (!value || !percent)
    return std::nullopt;
  return std::clamp(*value / 100, 0.0, 1.0);
}

// The arguments of a colour function: separated by commas, or by whitespace
// with an optional "/" before the alpha. Returns the colour channels and the
// alpha text (empty when absent).
bool SplitFunctionArguments(std::string_view text,
                            std::vector<std::string_view>* channels,
                            std::string_view* alpha) {
  std::vector<std::string_view> parts;
  // A single comma anywhere puts the whole text in comma mode; the two styles cannot be mixed.
  bool commas = text.find(',') != std::string_view::npos;
  size_t slash = text.find('/');
  std::string_view main = text;
  *alpha = std::string_view();
  if (slash != std::string_view::npos) {
    // The slash belongs to the whitespace form only, so "1,2,3/0.5" is refused.
    if (commas)
      return false;
    main = text.substr(0, slash);
    *alpha = TrimWhitespaceASCII(text.substr(slash + 1), TRIM_ALL);
    // Refuses a slash with nothing after it, a second slash, and more than one word after the
    // slash.
    if (alpha->empty() ||
        alpha->find_first_of(" \t\n\r\f/") != std::string_view::npos) {
      return false;
    }
  }
  const std::string_view separators = commas ? "," : " \t\n\r\f";
  size_t start = 0;
  // The loop also runs with start equal to the size, so a trailing comma produces an empty last
  // part and "1,2,3," is refused. In whitespace mode empty parts are skipped, which allows runs of
  // spaces.
  while (start <= main.size()) {
    size_t end = main.find_first_of(separators, start);
    if (end == std::string_view::npos)
      end = main.size();
    std::string_view part =
        TrimWhitespaceASCII(main.substr(start, end - start), TRIM_ALL);
    if (!part.empty())
      parts.push_back(part);
    else if (commas)
      return false;  // "rgb(1,,2)"
    // After the last part, end equals the size, so start moves past it and the loop stops.
    start = end + 1;
  }
  // Only the comma form may give alpha as a fourth value; "1 2 3 4" keeps four channels and fails
  // the count below. No slash alpha can be overwritten here, since commas and a slash were refused
  // together.
  if (commas && parts.size() == 4) {
    *alpha = parts.back();
    parts.pop_back();
  }
  *channels = std::move(parts);
  // ParseFunction indexes three channels on the strength of this check. The returned views point
  // into text, which must outlive them.
  return channels->size() == 3;
}

// Gives one channel for a hue counted in turns, where m1 is the lowest and m2 the highest level.
// The level rises over the first sixth, holds until one half, falls until two thirds and then
// stays at m1. One correction by a full turn is enough because the caller shifts a hue between 0
// and 1 by at most a third. With m1 = 0 and m2 = 1, a hue of 1/12 gives 0.5.
double HueToRgb(double m1, double m2, double hue) {
  if (hue < 0)
    hue += 1;
  if (hue > 1)
    hue -= 1;
  if (hue * 6 < 1)
    return m1 + (m2 - m1) * hue * 6;
  if (hue * 2 < 1)
    return m2;
  if (hue * 3 < 2)
    return m1 + (m2 - m1) * (2.0 / 3 - hue) * 6;
  return m1;
}

std::optional<ArgbColor> ParseFunction(std::string_view name,
                                       std::string_view arguments) {
  std::vector<std::string_view> channels;
  std::string_view alpha_text;
  if (!SplitFunctionArguments(arguments, &channels, &alpha_text))
    return std::nullopt;
  // Opaque unless the arguments carry an alpha.
  int alpha = 255;
  if (!alpha_text.empty()) {
    std::optional<int> parsed = ParseAlpha(alpha_text);
    if (!parsed)
      return std::nullopt;
    alpha = *parsed;
  }
  // Both names accept the same arguments, so rgb() may have an alpha and rgba() may leave it out.
  // The name is not trimmed, so a space before the parenthesis makes it unknown.
  if (EqualsCaseInsensitiveASCII(name, "rgb") ||
      EqualsCaseInsensitiveASCII(name, "rgba")) {
    std::optional<int> red = ParseRgbChannel(channels[0]);
    std::optional<int> green = ParseRgbChannel(channels[1]);
    std::optional<int> blue = ParseRgbChannel(channels[2]);
    if (!red || !green || !blue)
      return std::nullopt;
    return MakeArgb(alpha, *red, *green, *blue);
  }
  if (EqualsCaseInsensitiveASCII(name, "hsl") ||
      EqualsCaseInsensitiveASCII(name, "hsla")) {
    // Filled in because the helper needs somewhere to write. The number means degrees with or
    // without the unit, so the flag is not read.
    bool degrees;
    std::optional<double> hue =
        ParseNumberWithUnit(channels[0], "deg", &degrees);
    std::optional<double> saturation = ParsePercentage(channels[1]);
    std::optional<double> lightness = ParsePercentage(channels[2]);
    if (!hue || !saturation || !lightness)
      return std::nullopt;
    // std::fmod keeps the sign of the hue, so -90 degrees gives -0.25, and the step below turns
    // that into 0.75.
    double turns = std::fmod(*hue / 360, 1.0);
    if (turns < 0)
      turns += 1;
    // m2 is the highest channel level and m1 the lowest, with the lightness halfway between them.
    // For hsl(120, 100%, 25%), m2 is 0.25 * 2 = 0.5 and m1 is 0, so green becomes 128, red and
    // blue 0, and the result is 0xFF008000.
    double m2 = *lightness <= 0.5
                    ? *lightness * (*saturation + 1)
                    : *lightness + *saturation - *lightness * *saturation;
    double m1 = *lightness * 2 - m2;
    // Red is read a third of a turn ahead of the hue and blue a third behind it.
    return MakeArgb(alpha,
                    ClampChannel(HueToRgb(m1, m2, turns + 1.0 / 3) * 255),
                    ClampChannel(HueToRgb(m1, m2, turns) * 255),
                    ClampChannel(HueToRgb(m1, m2, turns - 1.0 / 3) * 255));
  }
  return std::nullopt;
}

std::optional<ArgbColor> ParseNamed(std::string_view text) {
  // The table holds lower-case names, so folding the key once makes the lookup ignore case.
  std::string lowered = ToLowerASCII(text);
  // Handled before the table because a table hit is always made opaque, while this name needs
  // alpha 0.
  if (lowered == "transparent")
    return 0;
  const NamedColor* end = std::end(kNamedColors);
  const NamedColor* found =
      std::lower_bound(std::begin(kNamedColors), end, lowered,
                       [](const NamedColor& entry, const std::string& key) {
                         // Compares the characters, not the pointers, in the same byte order that
                         // the table must be sorted by.
                         return std::string_view(entry.name) < key;
                       });
  // The search returns the first name not less than the key, which may be a different one: "blu"
  // lands on "blue". Only an exact match counts.
  if (found == end || lowered != found->name)
    return std::nullopt;
  return 0xFF000000u | found->rgb;
}

}  // namespace

bool ParseCssColor(std::string_view text, ArgbColor* color) {
  // Trimming has to come first, since the tests below look at the very first and last characters.
  text = TrimWhitespaceASCII(text, TRIM_ALL);
  std::optional<ArgbColor> result;
  if (!text.empty() && text.front() == '#') {
    result = ParseHex(text.substr(1));
  } else if (size_t open = text.find('(');
             open != std::string_view::npos && text.back() == ')') {
    // The text ends in ")", so "(" is at least one place before the end and the length cannot go
    // below zero. For "rgb(1,2,3)", open is 3 and the size 10, which leaves 5 characters, "1,2,3".
    result = ParseFunction(text.substr(0, open),
                           text.substr(open + 1, text.size() - open - 2));
  } else if (!text.empty()) {
    // Text with unmatched parentheses also lands here and is refused, as no name in the table
    // contains one.
    result = ParseNamed(text);
  }
  // Empty text reaches this point with no result. The caller's colour is written only after this
  // check, so it keeps its old value on failure.
  if (!result)
    return false;
  *color = *result;
  return true;
}

}  // namespace engine
