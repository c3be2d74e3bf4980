// Tables kept open between a close and the next open of the same file.
//
// The job's per-title loops close and open the same tables once per title.
// Within a span of Workspace::KeepClosedTables, a closed table is kept with
// its file, parsed header and waiting writes, and the next open of the same
// name takes it back without going to the disk.  What waits: the header
// write and the record writes of the write-behind buffer.  When it goes
// out: at the end of the span, when a kept table is pushed out by a fifth,
// when any table is opened afresh (what waits in kept and open tables
// reaches the files first), when the tables are closed outside a span, and
// at every close of a table whose write failed.  What a failure does: a
// kept table is given up (its file let go) and opened afresh next time; an
// Abort or the break key unwinds to the shut-down, whose closes write what
// waits.  Every close still decides what it writes as a close would, so the
// files end up byte for byte the same as without keeping.
#include <exception>
#include <utility>

#include "common/erase.h"
#include "worktables/table.h"
#include "worktables/workspace.h"

namespace vq::worktables {

bool Table::finish_close(bool keep) {
  if (!file_.is_open()) return false;
  if (!keep) defer_headers_ = false;
  // However the writes went, and also when the user aborts on a failed one,
  // the file is left holding exactly the records its header counts: a
  // record cut short, or written but not counted because the header write
  // failed, is cut off.
  try {
    clear_indexes();
    // A table whose write failed is not kept: what waits goes out now.
    if (!defer_headers_ || write_failed_) drain();
  } catch (const JobEnd&) {
    if (header_dirty_ || !window_.empty()) {
      // The user chose to stop: what can still be written of the records
      // and the header is written without asking again.
      IgnoreErrors quiet;
      ErrorHandler* errors = std::exchange(errors_, &quiet);
      drain();
      errors_ = errors;
    }
    settle_length();
    forget_structure();
    file_.close();
    throw;
  }
  settle_length();
  if (write_failed_) {
    forget_structure();
    file_.close();
    return false;
  }
  return true;
}

void Table::close() {
  if (finish_close(false)) let_go();
}

bool Table::close_keeping() {
  // A table another one wrote to is not kept: it closes once, for good.
  if (stale()) {
    close();
    return false;
  }
  if (!finish_close(true)) return false;
  changes_when_kept_ = file_changes();
  return true;
}

bool Table::resume(ErrorHandler& errors) {
  if (!file_.is_open()) return false;
  if (stale() || file_changes() != changes_when_kept_) {
    close();
    return false;
  }
  errors_ = &errors;
  record_count_ = get_u32(&header_[dbf::count_offset]);
  written_ = false;
  set_current(1);
  return true;
}

void Table::let_go() {
  if (!file_.is_open()) return;
  // The next open of this file finds its structure here, as long as the file
  // is still the size this table left it at.  Giving back the room the file
  // held moves its change times, so that comes first (and looks again).
  if (!file_.give_back_room() && wrote_) file_.look_again();
  remember_structure();
  file_.park();
}

void Workspace::close_kept() {
  // Each leaves the list before it closes: should its close end the run,
  // the shut-down must not close it a second time.
  while (!kept_.empty()) {
    std::unique_ptr<Table> table = std::move(kept_.front());
    kept_.erase(kept_.begin());
    table->close();
  }
}

namespace {
bool keeping_allowed = true;
}  // namespace

void Workspace::KeepClosedTables::allow(bool allowed) { keeping_allowed = allowed; }

Workspace::KeepClosedTables::KeepClosedTables(Workspace& ws) : ws_(ws) {
  ws_.keeping_ = keeping_allowed && !Table::writing_at_once();
}

Workspace::KeepClosedTables::~KeepClosedTables() noexcept(false) {
  ws_.keeping_ = false;
  // When the run is ending, the shut-down's close_all() writes what waits;
  // an error here would have nowhere to go.
  if (std::uncaught_exceptions() > 0) return;
  for (Area& area : ws_.areas_)
    if (area.table) area.table->defer_header_writes(false);
  ws_.close_kept();
}

std::unique_ptr<Table> Workspace::take_kept(const std::string& path) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if ((*it)->path() != path) continue;
    std::unique_ptr<Table> table = std::move(*it);
    kept_.erase(it);
    if (table->resume(errors_)) return table;
    return nullptr;
  }
  return nullptr;
}

}  // namespace vq::worktables
