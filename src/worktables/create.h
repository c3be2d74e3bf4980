// Creating tables: from a field list, from a structure table, and the
// structure-extended copy that turns a table's fields into the rows of a new
// structure table.  Also the plain table copy.
//
// A structure table has the four fields FIELD_NAME (C 10), FIELD_TYPE (C 1),
// FIELD_LEN (N 3) and FIELD_DEC (N 4); each row describes one field.  A
// character field wider than 999 is written as FIELD_LEN = width mod 256 and
// FIELD_DEC = width div 256.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "worktables/workspace.h"

namespace vq::worktables {

struct FieldEntry {
  std::string name;
  std::string type;
  double width = 0;
  double decimals = 0;
};

// Writes a new, empty table file from the field list, after dealing with an
// old file of that name (refused while it is open; otherwise deleted with its
// .dbt and .dbv files).  Every field is checked first; a failing check raises
// its error and nothing is written.  The new table is not opened.
bool create_table(Workspace& ws, std::string_view file_name, const std::vector<FieldEntry>& fields);

// An empty structure table, open in the current area.
bool create_structure_table(Workspace& ws, std::string_view file_name);

// A table with one field per row of the structure table, open in the current
// area (whose table is closed first).
bool create_from_structure(Workspace& ws, std::string_view file_name, std::string_view structure_name);

// A new structure table with one row per field of the current area's table.
// The new table is closed again; the current area and its table stay as they were.
bool copy_structure_extended(Workspace& ws, std::string_view file_name);

// Copies every record of the current area's table, values field by field, to
// a new table of the same structure (an old file of that name is replaced).
// The current table is left at its end.
bool copy_table(Workspace& ws, std::string_view file_name);

}  // namespace vq::worktables
