// text.txt becomes two tables: `vq`, the lines as read, and `title`, the
// lines that hold text, which the later stages work on.  Both are made from
// the structure table wftemp1, rewritten for each.
#include "common/call_stack.h"
#include "common/erase.h"
#include "common/text.h"
#include "pipeline/stages.h"
#include "worktables/create.h"
#include "worktables/text_import.h"

namespace vq::pipeline {
namespace {

void set_structure_row(worktables::Table& structure, std::string_view name, std::string_view type, int length) {
  put_text(structure, "field_name", name);
  put_text(structure, "field_type", type);
  put_number(structure, "field_len", length);
}

void create_title_table(Job& job) {
  job.step();
  if (!job.use(1, "wftemp1")) return;
  worktables::Table& structure = *job.ws.current();
  set_structure_row(structure, "vq", "c", 999);
  append_structure_row(structure, "nd", "n", 5, 0);
  job.step();
  erase_files("title.db*");
  job.step();
  worktables::create_from_structure(job.ws, "title", "wftemp1.dbf");
}

void create_vq_table(Job& job) {
  job.step();
  if (!job.use(1, "wftemp1")) return;
  worktables::Table& structure = *job.ws.current();
  for (structure.go_top(); !structure.eof(); structure.skip()) structure.mark_deleted();
  structure.pack();
  job.step();
  structure.append_blank();
  set_structure_row(structure, "vq", "c", 999);
  job.step();
  erase_files("vq.db*");
  job.step();
  worktables::create_from_structure(job.ws, "vq", "wftemp1.dbf");
}

// A line without text: all blanks, or a control byte first.
void delete_lines_without_text(Job& job, worktables::Table& vq) {
  for (vq.go_top(); !vq.eof(); vq.skip()) {
    job.step();
    if (less_than_literal(trim(field_text(vq, "vq")), " ")) vq.mark_deleted();
  }
}

}  // namespace

std::uint32_t title_tables(Job& job) {
  CallFrame frame("TITLE_TABLES");
  create_title_table(job);
  create_vq_table(job);
  job.step();
  if (!job.use(1, "vq")) return 0;
  worktables::Table& vq = *job.ws.current();
  job.step();
  worktables::append_from_text(job.ws, "text.txt");
  delete_lines_without_text(job, vq);
  job.step();
  vq.pack();
  vq.go_top();
  std::uint32_t v2 = vq.record_count();

  job.step();
  job.use(2, "title");
  job.ws.select(1);
  worktables::Table* title = job.ws.table_in(2);
  while (!vq.eof()) {
    job.step();
    std::string vti(field_text(vq, "vq"));
    job.ws.select(2);
    if (title != nullptr) {
      title->append_blank();
      put_text(*title, "vq", vti);
    }
    job.ws.select(1);
    vq.skip();
  }
  return v2;
}

}  // namespace vq::pipeline
