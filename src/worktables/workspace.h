// The numbered work areas in which tables are open.
//
// The job selects areas 1 to 3 by number; operations of our own that need an
// area of their own take the lowest free one.  Opening a table in an area
// closes what was open there.  A table may be open in two areas at once, each
// under its own alias.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "worktables/table.h"

namespace vq::worktables {

class Workspace {
 public:
  static constexpr int area_count = 250;

  explicit Workspace(ErrorHandler& errors) : errors_(errors) {}
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  ErrorHandler& errors() { return errors_; }

  void select(int area);
  int current_area() const { return current_; }
  // The table of the current area, or null when the area is empty.
  Table* current() { return areas_[static_cast<std::size_t>(current_)].table.get(); }
  Table* table_in(int area) { return areas_[static_cast<std::size_t>(area)].table.get(); }
  const std::string& alias_of(int area) const { return areas_[static_cast<std::size_t>(area)].alias; }

  // Opens the table of that name (".dbf" added when the name has no full
  // stop) in the current area, closing the table open there first.  The
  // alias is the name in capitals, with "_1", "_2", ... when another area
  // uses it already.  Returns false when the open failed and was ignored.
  bool use(std::string_view name) { return use(name, errors_); }
  // The same, with open failures going to another handler (operations that
  // report a failed open in words of their own pass a silent one).
  bool use(std::string_view name, ErrorHandler& open_errors);
  void close_area();
  void close_all();
  int lowest_free_area() const;

  // While one of these lives, a closed table keeps its file and parsed
  // header, and opening it again costs nothing; its header write and the
  // record writes next to it wait in memory until the span ends or the
  // tables are closed with close_all() outside it.  For loops that open and
  // close the same tables once per title, where no other program is
  // expected to touch the files.
  class KeepClosedTables {
   public:
    explicit KeepClosedTables(Workspace& ws);
    ~KeepClosedTables() noexcept(false);
    KeepClosedTables(const KeepClosedTables&) = delete;
    KeepClosedTables& operator=(const KeepClosedTables&) = delete;
    // Tests only: with false, a span keeps nothing and every close writes
    // at once, as outside a span.
    static void allow(bool allowed);

   private:
    Workspace& ws_;
  };

  // Whether a table whose file has this base name (lower case, without
  // directory and extension) is open in any area.
  bool is_open(std::string_view base_name) const;

 private:
  struct Area {
    std::unique_ptr<Table> table;
    std::string alias;
  };

  // Tables closed lately, oldest first (see KeepClosedTables).
  static constexpr std::size_t kept_tables = 4;
  std::unique_ptr<Table> take_kept(const std::string& path);
  void close_kept();

  ErrorHandler& errors_;
  std::array<Area, area_count + 1> areas_;
  std::vector<std::unique_ptr<Table>> kept_;
  bool keeping_ = false;
  // No area above this one has held a table: the loops over areas stop here.
  int highest_used_ = 0;
  int current_ = 1;
};

// "temp" -> "temp.dbf"; a name with a full stop is kept.
std::string table_file_name(std::string_view name);
// "/dir/Matrix.DBF" -> "matrix".
std::string base_name_of(std::string_view path);

}  // namespace vq::worktables
