/*
 * Creates and copies table files: from a field list, from the rows of a structure table, as a
 * structure table describing an open table, or as a full copy of an open table. create_table is
 * the shared path. It first deals with any old file of that name, then checks and normalizes every
 * field, and finally writes a header-only image built by new_table_image. The other entry points
 * gather FieldEntry rows and call it, then use the Workspace's areas to open the result. They
 * select a free area when the current table must stay open, and restore the previous area before
 * they return. Errors are raised on the Workspace's error sink, and the functions return false.
 */
#include "worktables/create.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "common/erase.h"
#include "common/text.h"

namespace vq::worktables {
namespace {

// The routine name given to every engine error raised by the field checks and by the create-file
// failure.
constexpr std::string_view create_db = "CreateDB()";

RunError platform_error(int code, std::string text) {
  RunError error;
  error.code = code;
  error.text = std::move(text);
  return error;
}

// Always returns false, so a check can end create_table with a single return statement. Codes
// without their own text (320 here) get "Illegal value".
bool check_failed(Workspace& ws, int code, const std::string& message) {
  std::string_view description = code == 312   ? "Wrong argument type"
                                 : code == 313 ? "Wrong argument value"
                                 : code == 317 ? "Illegal type"
                                               : "Illegal value";
  raise(ws.errors(), engine_error(code, create_db, message, description));
  return false;
}

// Positions count from 1, so the second entry yields "Field# 2: Size must be > 0".
std::string numbered(std::size_t position, std::string_view message) {
  return "Field# " + std::to_string(position) + ": " + std::string(message);
}

// The name under which an old file is looked for: ".dbf" is added when the
// name has no full stop, or when its last full stop belongs to a directory.
std::string old_file_name(std::string_view name) {
  // No trimming is done here, unlike new_file_name.
  std::string file(name);
  std::size_t dot = file.rfind('.');
  // "t" gives "t.dbf"; "dir./t" gives "dir./t.dbf" because its last full stop is followed by '/';
  // "temp.dbf" is left as it is.
  if (dot == std::string::npos || (dot + 1 < file.size() && (file[dot + 1] == '\\' || file[dot + 1] == '/')))
    file += ".dbf";
  return file;
}

// The name of the file that is written: blanks around it removed, ".dbf"
// added when no full stop follows the last directory separator.
std::string new_file_name(std::string_view name) {
  // " t " gives "t.dbf"; "dir.x/t" gives "dir.x/t.dbf" because its only full stop comes before the
  // last separator.
  std::string file(alltrim(name));
  std::size_t separator = file.find_last_of("/\\");
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) file += ".dbf";
  return file;
}

// Readability decides whether an old file exists at all; an unreadable file counts as absent.
bool can_read(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// Replaces the extension only when the last full stop follows the last separator: "temp.dbf" gives
// "temp.dbt", while "dir.x/t" gives "dir.x/t.dbt".
std::string with_extension(const std::string& path, std::string_view extension) {
  std::size_t separator = path.find_last_of("/\\");
  std::size_t dot = path.rfind('.');
  std::string stem = dot != std::string::npos && (separator == std::string::npos || dot > separator)
                         ? path.substr(0, dot)
                         : path;
  return stem + std::string(extension);
}

// Deals with a file of the new table's name; false when it is in the way.
bool remove_old_file(Workspace& ws, std::string_view given_name) {
  // No readable old file means nothing is in the way, and the call succeeds.
  std::string old_name = old_file_name(given_name);
  if (!can_read(old_name)) return true;
  std::string base = base_name_of(old_name);
  // The open check comes first, so a table open in any area is refused before its bytes are
  // examined.
  if (ws.is_open(base)) {
    raise(ws.errors(), platform_error(901, "Database '" + base + ".dbf' is already;open in current application"));
    return false;
  }
  if (!is_table_file(old_name)) {
    raise(ws.errors(), platform_error(901, "Cannot create '" + std::string(given_name) +
                                               "';database is already in use by others;or is an invalid database"));
    return false;
  }
  // A read-only file is refused before any delete is tried, so it survives intact.
  if (is_read_only(old_name) || std::remove(old_name.c_str()) != 0) {
    raise(ws.errors(), platform_error(901, "Cannot delete old '" + old_name + "';probably insufficient permission"));
    return false;
  }
  // The memo and .dbv companions are removed without checking the result, since either may not
  // exist.
  note_file_change();
  std::remove(with_extension(old_name, ".dbt").c_str());
  std::remove(with_extension(old_name, ".dbv").c_str());
  return true;
}

// Built once and shared. copy_structure_extended writes its cells by position, so the order name,
// type, length, decimals must stay as it is.
const std::vector<FieldEntry>& structure_fields() {
  static const std::vector<FieldEntry> fields = {
      {"FIELD_NAME", "C", 10, 0}, {"FIELD_TYPE", "C", 1, 0}, {"FIELD_LEN", "N", 3, 0}, {"FIELD_DEC", "N", 4, 0}};
  return fields;
}

}  // namespace

// The old file is removed before any field is checked, so a failing check after that leaves no
// file of this name at all.
bool create_table(Workspace& ws, std::string_view file_name, const std::vector<FieldEntry>& entries) {
  if (!remove_old_file(ws, file_name)) return false;

  std::vector<Field> fields;
  // Starts at 1 for the byte at the start of each record that holds the deletion mark.
  std::size_t record_length = 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FieldEntry& entry = entries[i];
    std::size_t position = i + 1;
    // The raw name is tested before cutting and trimming.
    if (entry.name.empty()) return check_failed(ws, 313, "Empty field name");
    // A name longer than ten bytes is cut without a word.
    std::string name = upper(alltrim(std::string_view(entry.name).substr(0, dbf::name_length)));
    // Only the first character of the type counts, after upper-casing.
    if (entry.type.empty()) return check_failed(ws, 313, numbered(position, "Empty field type"));
    // Fractions are dropped before the checks: width 0.9 becomes 0 and fails, and decimals 6.2
    // become 6.
    double width = std::trunc(entry.width);
    double decimals = std::trunc(entry.decimals);
    // Written as !(width >= 1) so that a NaN width fails too.
    if (!(width >= 1)) return check_failed(ws, 313, numbered(position, "Size must be > 0"));
    // The duplicate test compares names after normalizing, so " A " clashes with an earlier "a".
    for (const Field& earlier : fields)
      if (earlier.name == name)
        return check_failed(ws, 313, numbered(position, "field '" + name + "' already available"));
    char type = upper(entry.type.substr(0, 1))[0];
    Field field;
    field.name = name;
    field.type = type;
    if (type == 'C') {
      // A character width is stored across the width and decimals bytes: width 44 with decimals 1
      // gives 1 × 256 + 44 = 300, while width 1 with decimals 256 gives 65537 and is refused.
      double full = decimals * 256 + width;
      if (full >= 65536) return check_failed(ws, 320, "character field exceeds 64Kb");
      field.width = static_cast<int>(full);
    } else if (type == 'N') {
      // Negative decimals become 0 below; a width of 21 or decimals of 19 are refused.
      if (width > 20 || decimals > 18) return check_failed(ws, 320, "numeric field size exceeds 20 chars");
      field.width = static_cast<int>(width);
      field.decimals = decimals > 0 ? static_cast<int>(decimals) : 0;
    } else {
      return check_failed(ws, 317, std::string("unknown field type '") + type + "'");
    }
    // C 255 with decimals 255 passes the field check at 65535, but 1 + 65535 reaches 65536 here.
    // This keeps the record length within the 16-bit header field.
    record_length += static_cast<std::size_t>(field.width);
    if (record_length >= 65536) return check_failed(ws, 320, "record size exceeds 64Kb");
    fields.push_back(std::move(field));
  }

  // The written name is trimmed, unlike the name used to find the old file.
  std::string path = new_file_name(file_name);
  DiskFile file;
  // Fails if the file already exists, which can happen when the two name rules differ.
  if (!file.open(path, DiskFile::Mode::create_new)) {
    raise(ws.errors(), engine_error(105, create_db, path, "create file error"));
    return false;
  }
  // A file cut short by a failed write is no table: it does not stay.
  UnfinishedFile unfinished(path);
  std::string image = new_table_image(fields, today());
  // On failure the error is already raised and unfinished removes the partial file.
  if (!file.write_at(0, image.data(), image.size(), ws.errors())) return false;
  unfinished.keep();
  return true;
}

// Opens the new name whether or not creation succeeded; success needs both a created file and an
// open table in the current area.
bool create_structure_table(Workspace& ws, std::string_view file_name) {
  bool created = create_table(ws, file_name, structure_fields());
  ws.use(new_file_name(file_name));
  return created && ws.current() != nullptr;
}

bool create_from_structure(Workspace& ws, std::string_view file_name, std::string_view structure_name) {
  // A blank name fails before the structure table is opened.
  if (alltrim(file_name).empty()) {
    raise(ws.errors(), platform_error(312, "CREATE FROM:;file name expected"));
    return false;
  }
  // The handler mutes only the open, so a missing structure table is reported just once, as error
  // 322.
  IgnoreErrors silent;
  if (!ws.use(structure_name, silent)) {
    raise(ws.errors(), platform_error(322, "CREATE FROM:;cannot open source database '" +
                                               std::string(structure_name) + "'"));
    return false;
  }
  Table& structure = *ws.current();
  // A missing column yields a negative index. Its cells then keep their FieldEntry defaults, and
  // an empty name or type later fails create_table's checks.
  int name = structure.find_field("field_name");
  int type = structure.find_field("field_type");
  int len = structure.find_field("field_len");
  int dec = structure.find_field("field_dec");
  std::vector<FieldEntry> entries;
  // Every record is read, deleted ones included; a deleted row still becomes a field.
  for (std::uint32_t r = 1; r <= structure.record_count(); ++r) {
    structure.go_to(r);
    FieldEntry entry;
    // field_bytes keeps trailing blanks; create_table trims the name, and only the first character
    // of the type is used.
    if (name >= 0) entry.name = std::string(structure.field_bytes(static_cast<std::size_t>(name)));
    if (type >= 0) entry.type = std::string(structure.field_bytes(static_cast<std::size_t>(type)));
    if (len >= 0) entry.width = structure.field_number(static_cast<std::size_t>(len));
    if (dec >= 0) entry.decimals = structure.field_number(static_cast<std::size_t>(dec));
    entries.push_back(std::move(entry));
  }
  // The structure table is closed before creation, so its area is free to open the new table.
  ws.close_area();
  bool created = create_table(ws, file_name, entries);
  ws.use(new_file_name(file_name));
  return created && ws.current() != nullptr;
}

// Fails without writing anything if the current area has no table.
bool copy_structure_extended(Workspace& ws, std::string_view file_name) {
  Table* source = ws.current();
  if (source == nullptr) {
    raise(ws.errors(), platform_error(322, "COPY STRUCT EXTE:;area has no database in use"));
    return false;
  }
  if (alltrim(file_name).empty()) {
    raise(ws.errors(), platform_error(312, "COPY STRUCT EXTE:;file name expected"));
    return false;
  }
  std::vector<Field> fields;
  // The fields are collected before another area is selected.
  for (std::size_t i = 0; i < source->field_count(); ++i) fields.push_back(source->field(i));

  int previous = ws.current_area();
  // Working in the lowest free area keeps the source table open in its own area.
  ws.select(ws.lowest_free_area());
  bool created = create_table(ws, file_name, structure_fields());
  IgnoreErrors silent;
  // The silent handler covers only this open. Write errors from the rows below still reach
  // ws.errors().
  if (!created || !ws.use(new_file_name(file_name), silent)) {
    // When creation failed, create_table has already raised its own error.
    if (created)
      raise(ws.errors(), platform_error(322, "COPY STRUCT EXTE:;cannot open target database '" +
                                                 std::string(file_name) + "' exclusively"));
    ws.select(previous);
    return false;
  }
  Table& target = *ws.current();
  for (const Field& field : fields) {
    target.append_blank();
    target.replace_text(0, field.name);
    target.replace_text(1, std::string(1, field.type));
    // A character width is split back into the two columns, so 300 becomes FIELD_LEN 44 and
    // FIELD_DEC 1.
    if (field.type == 'C') {
      target.replace_number(2, field.width % 256);
      target.replace_number(3, field.width / 256);
    } else {
      target.replace_number(2, field.width);
      target.replace_number(3, field.decimals);
    }
  }
  // The target is closed so the caller finds the same area and table as before.
  ws.close_area();
  ws.select(previous);
  return true;
}

bool copy_table(Workspace& ws, std::string_view file_name) {
  Table* source = ws.current();
  // Returns false without raising anything when the current area has no table.
  if (source == nullptr) return false;
  std::vector<FieldEntry> entries;
  for (std::size_t i = 0; i < source->field_count(); ++i) {
    const Field& f = source->field(i);
    // The width is split so that create_table's decimals × 256 + width rebuilds it: 300 gives 44
    // and 1, then 1 × 256 + 44 = 300.
    if (f.type == 'C')
      entries.push_back({f.name, "C", static_cast<double>(f.width % 256), static_cast<double>(f.width / 256)});
    else
      entries.push_back({f.name, std::string(1, f.type), static_cast<double>(f.width), static_cast<double>(f.decimals)});
  }
  // create_table does not open the file; the copy is opened in a free area below so the source
  // stays current.
  if (!create_table(ws, file_name, entries)) return false;

  int previous = ws.current_area();
  ws.select(ws.lowest_free_area());
  if (!ws.use(new_file_name(file_name))) {
    ws.select(previous);
    return false;
  }
  Table& target = *ws.current();
  // Copies the records from the source into the new table.
  target.append_copies(*source);
  ws.close_area();
  ws.select(previous);
  return true;
}

}  // namespace vq::worktables
