// What the job's procedures share: the session (errors, break key, decimals),
// the console, the work areas and the line output.  Stages take a Job and
// read like the job's own steps.
#pragma once

#include <string>
#include <string_view>

#include "common/line_output.h"
#include "common/session.h"
#include "console/console.h"
#include "worktables/workspace.h"

namespace vq::pipeline {

struct Job {
  Session& session;
  console::Console& console;
  worktables::Workspace& ws;
  LineOutput& output;

  // Before every statement: the break key.
  void step() { session.step(); }
  // Before each of n statements in a row; done counts the steps passed, also
  // when one of them ends the run.
  void steps(std::size_t n, std::size_t& done) { session.steps(n, done); }

  // Selects a work area and opens a table there; false when the open failed
  // and the user went on.
  bool use(int area, std::string_view table) {
    ws.select(area);
    return ws.use(table);
  }

  // Every table closed and the job's state cleared, as at the start of a run.
  void clear_all() { ws.close_all(); }
};

// The most words that become columns of the matrix tables.
constexpr std::size_t max_words_in_use = 1024;

// Field access by a name held in a variable: blanks around it and case do not
// matter.  Reading a field that is not there gives 0; writing one does nothing.
double field_number(const worktables::Table& table, std::string_view name);
void put_number(worktables::Table& table, std::string_view name, double value);
void put_text(worktables::Table& table, std::string_view name, std::string_view value);
std::string_view field_text(const worktables::Table& table, std::string_view name);

// Appends one row to a structure table.  A decimals of -1 leaves field_dec unwritten.
void append_structure_row(worktables::Table& structure, std::string_view name, std::string_view type,
                          int length, int decimals = -1);

}  // namespace vq::pipeline
