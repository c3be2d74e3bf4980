// leest: every title of `title` in the form the word search expects: no
// blanks around it, one blank in front, and a blank in place of every
// separator character, so that a word after a separator looks like a word
// after a blank.  The table is closed and opened again around every title.
#include <array>

#include "common/call_stack.h"
#include "common/text.h"
#include "pipeline/stages.h"

namespace vq::pipeline {
namespace {

// Hyphen, comma, semicolon, colon, full stop, apostrophe, double quote, both
// parentheses, exclamation and question marks, slash, backslash, tab, plus.
constexpr std::string_view separators = "-,;:.'\")(!?/\\\t+";

constexpr std::array<bool, 256> separator_table() {
  std::array<bool, 256> table{};
  for (char c : separators) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> is_separator = separator_table();

}  // namespace

std::string normalise_title(std::string_view field) {
  std::string vti = " ";
  vti.append(alltrim(field));
  for (char& c : vti)
    if (is_separator[static_cast<unsigned char>(c)]) c = ' ';
  return vti;
}

void leest(Job& job, std::uint32_t v2) {
  CallFrame frame("LEEST");
  job.step();
  job.ws.use("title");
  worktables::Workspace::KeepClosedTables keep(job.ws);
  for (std::uint32_t vcount = 1; vcount <= v2; ++vcount) {
    job.step();
    worktables::Table* title = job.ws.current();
    if (title == nullptr) return;
    title->go_to(vcount);
    std::string vti(field_text(*title, "vq"));
    job.ws.close_area();
    vti = normalise_title(vti);
    job.step();
    if (!job.ws.use("title")) return;
    title = job.ws.current();
    title->go_to(vcount);
    put_text(*title, "vq", vti);
  }
}

}  // namespace vq::pipeline
