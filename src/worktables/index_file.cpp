#include "worktables/index_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "worktables/dbf_layout.h"

namespace vq::worktables {
namespace {

// Finished pages of one level are consecutive page numbers, so each level
// gathers them and hands them to the disk in runs of this many pages.
constexpr std::size_t pages_per_write = 64;

// Unsigned byte order over the key length, then ascending record number.  The
// collation table is the identity, so no byte needs mapping.
struct KeyOrder {
  std::size_t key_length;
  bool operator()(const IndexKey& left, const IndexKey& right) const {
    int c = std::memcmp(left.key.data(), right.key.data(), key_length);
    if (c != 0) return c < 0;
    return left.recno < right.recno;
  }
};

// The bulk build: one pass over the sorted keys, one page under construction
// per level.  Every level is planned up front so that its pages share the keys
// evenly; a key that does not fit its level's page closes that page and
// climbs to the level above, where it separates the closed page from the
// next one.  So no page is ever read back, split or rebalanced.
class TreeBuilder {
 public:
  TreeBuilder(DiskFile& file, ErrorHandler& errors, int key_length, int keys_per_page,
              std::uint32_t key_count)
      : file_(file), errors_(errors), key_length_(static_cast<std::size_t>(key_length)),
        m_(static_cast<std::uint32_t>(keys_per_page)),
        recnos_at_(idx::recnos_offset(keys_per_page)), keys_at_(idx::keys_offset(keys_per_page)) {
    plan(key_count);
  }

  std::size_t levels() const { return levels_.size(); }
  std::uint32_t pages_written() const { return pages_written_; }

  // False once a write has failed (and the user went on): the build stops there.
  bool place(const IndexKey& entry) {
    std::size_t j = levels_.size() - 1;
    for (;;) {
      Level& level = levels_[j];
      if (!is_full(level)) {
        put_key(level, entry);
        return true;
      }
      // The plan never lets the root fill up: it receives one key fewer than
      // it has room for.
      assert(j > 0);
      level.accumulator = (level.accumulator + level.extra) % level.pages;
      std::uint32_t page = finish_page(level);
      if (failed_) return false;
      Level& parent = levels_[j - 1];
      put_u32(parent.page.data() + idx::children_offset + 4 * parent.n, page);
      --j;
    }
  }

  // The pages still under construction, from the leaves up, each hooked into
  // the page above it; then whatever waits to be written.
  bool finish() {
    for (std::size_t j = levels_.size(); j-- > 0;) {
      Level& level = levels_[j];
      if (level.n == 0) continue;
      std::uint32_t page = finish_page(level);
      if (failed_) return false;
      if (j > 0) {
        Level& parent = levels_[j - 1];
        put_u32(parent.page.data() + idx::children_offset + 4 * parent.n, page);
      }
    }
    for (Level& level : levels_) {
      if (!flush(level)) return false;
    }
    return true;
  }

 private:
  struct Level {
    std::uint32_t pages = 0;        // P: pages of this level
    std::uint32_t base = 0;         // b: keys every page gets
    std::uint32_t extra = 0;        // h: pages that get one key more
    std::uint32_t accumulator = 0;  // a: spreads those pages over the level
    std::uint32_t next_page = 0;    // number of the page under construction
    std::uint32_t n = 0;            // keys in the page under construction
    std::array<std::uint8_t, idx::page_size> page{};
    std::vector<std::uint8_t> pending;  // finished pages not yet on disk
    std::uint32_t pending_first = 0;    // page number of the first of them
  };

  void plan(std::uint32_t key_count) {
    const std::uint64_t fanout = m_ + 1;
    std::size_t count = 0;
    for (std::uint64_t k = key_count; k != 0; k /= fanout) ++count;
    levels_.resize(count);
    if (count == 0) return;
    // From the leaves up: a level has one page more than the keys it passes
    // up, and the level above needs one child slot per page below.
    std::uint64_t f = key_count;
    std::uint64_t pages = key_count / fanout + 1;
    for (std::size_t j = count; j-- > 0;) {
      if (j + 1 < count) {
        f = pages;
        pages = f / fanout + (f % fanout != 0 ? 1 : 0);
      }
      std::uint64_t r = f - pages + 1;
      Level& level = levels_[j];
      level.pages = static_cast<std::uint32_t>(pages);
      level.base = static_cast<std::uint32_t>(r / pages);
      level.extra = static_cast<std::uint32_t>(r % pages);
      level.accumulator = level.extra;
    }
    assert(levels_[0].pages == 1);
    std::uint32_t next = 1;
    for (Level& level : levels_) {
      level.next_page = next;
      level.pending_first = next;
      next += level.pages;
    }
  }

  bool is_full(const Level& level) const {
    if (level.n > level.base) return true;
    if (level.n == level.base &&
        std::uint64_t{level.accumulator} + level.extra < level.pages) {
      return true;
    }
    return level.n == m_;
  }

  void put_key(Level& level, const IndexKey& entry) {
    std::uint8_t* page = level.page.data();
    put_u32(page + recnos_at_ + 4 * level.n, entry.recno);
    std::memcpy(page + keys_at_ + key_length_ * level.n, entry.key.data(), key_length_);
    ++level.n;
  }

  // Seals the page under construction, queues it and starts an empty one.
  std::uint32_t finish_page(Level& level) {
    put_u32(level.page.data(), level.n);
    level.pending.insert(level.pending.end(), level.page.begin(), level.page.end());
    level.page.fill(0);
    level.n = 0;
    std::uint32_t page = level.next_page++;
    if (level.pending.size() >= pages_per_write * idx::page_size) flush(level);
    return page;
  }

  bool flush(Level& level) {
    if (failed_) return false;
    if (!level.pending.empty()) {
      std::uint64_t offset = std::uint64_t{level.pending_first} * idx::page_size;
      if (!file_.write_at(offset, level.pending.data(), level.pending.size(), errors_)) {
        failed_ = true;
        return false;
      }
      pages_written_ += static_cast<std::uint32_t>(level.pending.size() / idx::page_size);
      level.pending.clear();
    }
    level.pending_first = level.next_page;
    return true;
  }

  DiskFile& file_;
  ErrorHandler& errors_;
  std::size_t key_length_;
  std::uint32_t m_;
  std::size_t recnos_at_;
  std::size_t keys_at_;
  std::vector<Level> levels_;  // 0 is the root, the last one the leaves
  std::uint32_t pages_written_ = 0;
  bool failed_ = false;
};

// The engine's own refusal of a key it cannot index.  No code is fixed for it
// anywhere we depend on, so it is ours.
constexpr int refused_key_code = 1024;

std::string_view without_directory(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

int keys_per_page(int key_length) {
  int m = 1016 / (key_length + 8);
  if (m % 2 == 0) return m - 1;
  return m > 4 ? m - 2 : m;
}

IndexFile::IndexFile(DiskFile file, int key_length, ErrorHandler& errors)
    : file_(std::move(file)), key_length_(key_length), keys_per_page_(keys_per_page(key_length)),
      errors_(errors) {}

std::unique_ptr<IndexFile> IndexFile::create(const std::string& path,
                                             std::string_view key_expression, int key_length,
                                             std::string_view table_file_name,
                                             std::vector<IndexKey> entries,
                                             std::uint8_t table_write_counter,
                                             ErrorHandler& errors) {
  if (key_length < 1 || key_length > idx::max_key_length) {
    raise(errors, engine_error(refused_key_code, "index create", "key length out of range",
                               "invalid key"));
    return nullptr;
  }
  if (key_expression.size() > idx::max_key_expression) {
    raise(errors, engine_error(refused_key_code, "index create", "key expression too long",
                               "invalid key"));
    return nullptr;
  }
  DiskFile file;
  if (!file.open(path, DiskFile::Mode::create_new)) return nullptr;
  std::unique_ptr<IndexFile> index(new IndexFile(std::move(file), key_length, errors));

  std::uint8_t* h = index->header_.data();
  h[idx::type_offset] = idx::type_letter;
  h[idx::status_offset] = 0;
  put_u16(h + idx::key_length_offset, static_cast<std::uint16_t>(key_length));
  h[idx::key_type_offset] = idx::character_key;
  h[idx::first_page_offset] = 1;
  put_u16(h + idx::page_size_offset, static_cast<std::uint16_t>(idx::page_size));
  put_u32(h + idx::root_page_offset, 1);
  put_u32(h + idx::keys_per_page_offset, static_cast<std::uint32_t>(index->keys_per_page_));
  std::memcpy(h + idx::key_expression_offset, key_expression.data(), key_expression.size());
  h[idx::second_type_offset] = idx::type_letter;
  std::string_view table_name = without_directory(table_file_name);
  std::memcpy(h + idx::table_name_offset, table_name.data(),
              std::min(table_name.size(), idx::table_name_width));
  for (std::size_t i = 0; i < 256; ++i) {
    h[idx::collation_offset + i] = static_cast<std::uint8_t>(i);
  }

  index->sort_into_order(entries);
  index->build(entries);
  h[idx::table_counter_offset] = table_write_counter;
  index->write_header();
  return index;
}

void IndexFile::rebuild(std::vector<IndexKey> entries, std::uint8_t table_write_counter) {
  // Once the index list is cleared the index no longer belongs to the table.
  assert(file_.is_open());
  if (!file_.is_open()) return;
  sort_into_order(entries);
  // A failed cut has been reported; the pages below overwrite the old ones.
  file_.truncate(0, errors_);
  std::uint8_t* h = header_.data();
  h[idx::table_counter_offset] = 0;
  put_u16(h + idx::write_count_offset, 0);
  put_u32(h + idx::root_page_offset, 1);
  put_u32(h + idx::free_page_offset, 0);
  put_u32(h + idx::key_count_offset, 0);
  build(entries);
  h[idx::table_counter_offset] = table_write_counter;
  write_header();
  put_u16(h + idx::write_count_offset, table_write_counter);
  write_header();
}

void IndexFile::close(std::uint8_t table_write_counter) {
  if (!file_.is_open()) return;
  header_[idx::table_counter_offset] = table_write_counter;
  file_.write_at(0, header_.data(), idx::first_bytes, errors_);
  file_.close();
}

void IndexFile::sort_into_order(std::vector<IndexKey>& entries) {
  const auto key_length = static_cast<std::size_t>(key_length_);
  for ([[maybe_unused]] const IndexKey& entry : entries) assert(entry.key.size() == key_length);
  std::sort(entries.begin(), entries.end(), KeyOrder{key_length});
  order_.clear();
  order_.reserve(entries.size());
  for (const IndexKey& entry : entries) order_.push_back(entry.recno);
}

void IndexFile::build(const std::vector<IndexKey>& sorted) {
  std::uint8_t* h = header_.data();
  const auto key_count = static_cast<std::uint32_t>(sorted.size());
  put_u32(h + idx::key_count_offset, key_count);
  if (key_count != 0) {
    TreeBuilder tree(file_, errors_, key_length_, keys_per_page_, key_count);
    h[idx::levels_offset] = static_cast<std::uint8_t>(tree.levels());
    bool placed = true;
    for (const IndexKey& entry : sorted) {
      placed = tree.place(entry);
      if (!placed) break;
    }
    if (placed) tree.finish();
    std::uint16_t count = get_u16(h + idx::write_count_offset);
    put_u16(h + idx::write_count_offset, static_cast<std::uint16_t>(count + tree.pages_written()));
  }
  put_u32(h + idx::root_page_offset, 1);
  put_u32(h + idx::free_page_offset, 0);
  // Taken from the file itself, so that a build cut short by a failed write
  // still describes what is there.
  std::uint64_t pages = file_.size() / idx::page_size;
  put_u32(h + idx::page_count_offset, pages == 0 ? 1 : static_cast<std::uint32_t>(pages));
}

void IndexFile::write_header() { file_.write_at(0, header_.data(), header_.size(), errors_); }

}  // namespace vq::worktables
