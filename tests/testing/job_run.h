// Runs the whole job in the working directory with a scripted console, and
// reads the tables it leaves.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/line_output.h"
#include "console/scripted_console.h"
#include "pipeline/stages.h"
#include "testing/recording_errors.h"
#include "worktables/dbf_layout.h"
#include "worktables/table.h"

namespace vq::testing {

// The job as main runs it, on the scripted console.
struct WholeJob {
  console::ScriptedConsole console;
  Session session{console, console};
  worktables::Workspace ws{console};
  LineOutput output{console, [this](std::string_view text) { console.write_line(text); }};
  pipeline::Job job{session, console, ws, output};

  int run() { return pipeline::run_to_end(job); }
  // The means shown: the run went through to its end (errors in the closing
  // of the tables afterwards aside).
  bool reached_the_closing_display() const { return shown("clear_row:15,10"); }
  bool shown(const std::string& entry) const {
    return std::find(console.log.begin(), console.log.end(), entry) != console.log.end();
  }
};

// A whole run answering the word-list prompt, on the day the fixtures were
// worked out for.
struct JobRun : WholeJob {
  int exit_code = 0;

  explicit JobRun(std::string answer = "") { console.answers.push_back(std::move(answer)); }

  JobRun& go() {
    worktables::Date day{2026, 12, 12};
    worktables::fix_today(&day);
    exit_code = run();
    worktables::fix_today(nullptr);
    return *this;
  }
};

// A word list of w1, w2, ... wN, one a line.
inline std::string numbered_words(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    list += 'w';
    list += std::to_string(i);
    list += '\n';
  }
  return list;
}

// A table's records, each as its field values by position.
struct TableContents {
  std::vector<worktables::Field> fields;
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  std::uint8_t write_counter = 0;

  int column(const std::string& name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return static_cast<int>(i);
    return -1;
  }
};

inline TableContents read_table(const std::string& path) {
  RecordingErrors errors;
  TableContents contents;
  auto table = worktables::Table::open(path, errors);
  if (!table) return contents;
  for (std::size_t i = 0; i < table->field_count(); ++i) contents.fields.push_back(table->field(i));
  for (table->go_top(); !table->eof(); table->skip()) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < table->field_count(); ++i) values.emplace_back(table->field_bytes(i));
    contents.records.push_back(std::move(values));
    contents.deleted.push_back(table->deleted());
  }
  contents.write_counter = table->write_counter();
  table->close();
  return contents;
}

}  // namespace vq::testing
