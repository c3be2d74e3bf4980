#include "worktables/workspace.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/text.h"

namespace vq::worktables {

Workspace::~Workspace() {
  // Tables are closed (headers written) by close_all(); here they only let go
  // of their files, so that unwinding never writes.
}

void Workspace::select(int area) {
  if (area >= 1 && area <= area_count) current_ = area;
}

std::string table_file_name(std::string_view name) {
  std::string file(alltrim(name));
  if (file.find('.') == std::string::npos) file += ".dbf";
  return file;
}

std::string base_name_of(std::string_view path) {
  // Back to the last separator, byte by byte: names are short, and every
  // open asks.
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  std::string_view base = path.substr(start);
  std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  return lower(base);
}

bool Workspace::use(std::string_view name, ErrorHandler& open_errors) {
  close_area();
  std::string path = table_file_name(name);
  std::unique_ptr<Table> table = take_kept(path);
  if (table == nullptr) {
    // What waits in a kept or open table reaches its file before a file is
    // opened afresh, under whatever name.
    close_kept();
    for (int a = 1; a <= highest_used_; ++a)
      if (Table* open = table_in(a)) open->write_waiting();
    table = Table::open(path, open_errors);
  }
  if (table == nullptr) return false;
  // The handler given for the open hears of the open alone: whatever the
  // table does from now on is reported as every other failure is.
  table->report_to(errors_);
  std::string alias = upper(base_name_of(path));
  auto taken = [&](const std::string& candidate) {
    for (int a = 1; a <= highest_used_; ++a)
      if (a != current_ && areas_[static_cast<std::size_t>(a)].table && areas_[static_cast<std::size_t>(a)].alias == candidate)
        return true;
    return false;
  };
  if (taken(alias)) {
    for (unsigned counter = 1;; ++counter) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%X", counter);
      if (!taken(alias + suffix)) {
        alias += suffix;
        break;
      }
    }
  }
  Area& area = areas_[static_cast<std::size_t>(current_)];
  area.table = std::move(table);
  area.alias = std::move(alias);
  highest_used_ = std::max(highest_used_, current_);
  area.table->defer_header_writes(keeping_);
  return true;
}

void Workspace::close_area() {
  Area& area = areas_[static_cast<std::size_t>(current_)];
  if (!area.table) return;
  // Free the area before closing: should the close raise an error that ends
  // the run, the shut-down must not close the table a second time.
  std::unique_ptr<Table> table = std::move(area.table);
  area.alias.clear();
  if (!keeping_) {
    table->close();
    return;
  }
  if (!table->close_keeping()) return;
  if (kept_.size() == kept_tables) {
    std::unique_ptr<Table> oldest = std::move(kept_.front());
    kept_.erase(kept_.begin());
    oldest->close();
  }
  kept_.push_back(std::move(table));
}

void Workspace::close_all() {
  int selected = current_;
  for (int a = 1; a <= highest_used_; ++a) {
    current_ = a;
    close_area();
  }
  current_ = selected;
  if (!keeping_) close_kept();
}

int Workspace::lowest_free_area() const {
  for (int a = 1; a <= area_count; ++a)
    if (!areas_[static_cast<std::size_t>(a)].table) return a;
  return 0;
}

bool Workspace::is_open(std::string_view base_name) const {
  for (int a = 1; a <= highest_used_; ++a) {
    const auto& table = areas_[static_cast<std::size_t>(a)].table;
    if (table && base_name_of(table->path()) == base_name) return true;
  }
  return false;
}

}  // namespace vq::worktables
