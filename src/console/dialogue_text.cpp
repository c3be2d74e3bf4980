/*
 * Builds the lines and choice labels of the console's boxes from fixed texts and RunError values,
 * with no drawing. An error text carries its parts separated by ';', so split_lines feeds
 * error_lines, and the report and the one-line ending message build on error_lines. Choice lists
 * come in the order whose indices quit_yes and ignore_yes name.
 */
#include "console/dialogue_text.h"

namespace vq::console {

// Each pass takes the text up to the next ';'. When no ';' is left, at is npos and substr runs to
// the end, then the loop returns. So a trailing ';' yields a last empty line, and an empty text
// yields one empty line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    std::size_t at = text.find(';');
    lines.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return lines;
    text.remove_prefix(at + 1);
  }
}

std::vector<std::string> wrap_lines(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    if (line.empty() || width == 0) {
      wrapped.push_back(line);
      continue;
    }
    // With width 3, "abcdefg" gives "abc", "def", "g". A width of 0 is caught above, since adding
    // 0 to start would never end this loop.
    for (std::size_t start = 0; start < line.size(); start += width) {
      wrapped.push_back(line.substr(start, width));
    }
  }
  return wrapped;
}

std::vector<std::string> quit_lines(std::string_view program_name) {
  return {"Do you really want to exit the", std::string(program_name) + " application now ?"};
}

std::vector<std::string> quit_choices() { return {"No", "Yes"}; }

std::vector<std::string> error_lines(const RunError& error) {
  std::vector<std::string> lines{title_line(error)};
  for (std::string& part : split_lines(error.text)) lines.push_back(std::move(part));
  return lines;
}

std::vector<std::string> error_choices(bool fatal) {
  if (fatal) return {"Abort", "Callstack", "Print"};
  return {"Abort", "Ignore", "Callstack", "Debug", "Print"};
}

std::vector<std::string> ignore_warning_lines() {
  return split_lines(
      "Warning: Ignoring an error may cause subsequent;follow-up errors or an unpredictable "
      "behaviour !; ;Are you sure, you want to ignore this error ?");
}

std::vector<std::string> ignore_warning_choices() { return {"No,error message", "Yes,ignore error"}; }

std::vector<std::string> callstack_lines(const std::vector<std::string>& chain) {
  if (chain.empty()) return {"(no calls recorded)"};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Each name is indented two more spaces than the one before it: the third name gets four.
    lines.push_back(std::string(2 * i, ' ') + chain[i]);
  }
  return lines;
}

std::vector<std::string> debug_lines(const RunError& error) {
  return {
      "Kind:     " + std::string(kind_name(error.kind)),
      "Code:     " + std::to_string(error.code),
      "Severity: " + std::to_string(error.severity),
      std::string("Fatal:    ") + (error.fatal ? "yes" : "no"),
      "Text:     " + error.text,
  };
}

std::vector<std::string> report_lines(const RunError& error, const std::vector<std::string>& chain) {
  std::vector<std::string> lines = error_lines(error);
  lines.push_back("Callstack:");
  for (const std::string& name : chain) lines.push_back("  " + name);
  lines.emplace_back();
  return lines;
}

std::string ending_error_line(const RunError& error) {
  std::string line;
  for (const std::string& part : error_lines(error)) {
    if (!line.empty()) line += ": ";
    for (char c : part) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        line += '^';
        line += static_cast<char>(byte ^ 0x40);
      } else {
        line += c;
      }
    }
  }
  return line;
}

}  // namespace vq::console
