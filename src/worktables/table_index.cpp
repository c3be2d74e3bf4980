/*
 * Builds and keeps an index over one field of a table. keys_of slices a column of fixed-width
 * field bytes into keys numbered from record 1. create_index makes the index file from those keys
 * and attaches a FieldIndex to the table. FieldIndex later rebuilds or closes that file with the
 * table's write counter.
 */
#include "worktables/table_index.h"

#include "worktables/index_file.h"

namespace vq::worktables {
namespace {

// Every record's key, in record order, deleted records included.  The keys
// point into `column`, which must outlive them.
std::vector<IndexKey> keys_of(const std::string& column, std::size_t width) {
  std::vector<IndexKey> keys;
  // A zero width gives no keys; otherwise the column is cut into whole widths, so a 12-byte column
  // of width 4 gives keys for records 1 to 3.
  std::size_t count = width == 0 ? 0 : column.size() / width;
  keys.reserve(count);
  for (std::size_t r = 0; r < count; ++r)
    keys.push_back({static_cast<std::uint32_t>(r + 1), std::string_view(column).substr(r * width, width)});
  return keys;
}

class FieldIndex final : public OpenIndex {
 public:
  FieldIndex(std::unique_ptr<IndexFile> file, std::size_t field) : file_(std::move(file)), field_(field) {}

  const std::vector<std::uint32_t>& order() const override { return file_->order(); }

  void rebuild(Table& table) override {
    // The column stays alive until the rebuild call returns, and the keys pointing into it need
    // that.
    std::string column = table.column_bytes(field_);
    file_->rebuild(keys_of(column, static_cast<std::size_t>(table.field(field_).width)), table.write_counter());
  }

  void close(std::uint8_t table_write_counter) override { file_->close(table_write_counter); }

 private:
  std::unique_ptr<IndexFile> file_;
  std::size_t field_;
};

}  // namespace

bool create_index(Table& table, std::string_view index_name, std::string_view key_field, ErrorHandler& errors) {
  // The indexes are cleared before the field is looked up, so even an unknown field leaves the
  // table without indexes.
  table.clear_indexes();
  int field = table.find_field(key_field);
  if (field < 0) return false;
  std::string path(index_name);
  std::size_t slash = path.find_last_of("/\\");
  // ".idx" is added only when no dot follows the last slash or backslash, so "a.b/list" becomes
  // "a.b/list.idx" while "list.ndx" stays as given.
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".idx";

  auto index_field = static_cast<std::size_t>(field);
  std::string column = table.column_bytes(index_field);
  auto width = static_cast<std::size_t>(table.field(index_field).width);
  auto file = IndexFile::create(path, key_field, static_cast<int>(width), table.path(),
                                keys_of(column, width), table.write_counter(), errors);
  if (file == nullptr) return false;
  table.attach_index(std::make_unique<FieldIndex>(std::move(file), index_field));
  // Moving to the top after attaching puts the table on the first record in the new order.
  table.go_top();
  return true;
}

}  // namespace vq::worktables
