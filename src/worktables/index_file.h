// The word index file: a single-key B-tree of 1024-byte pages.
//
// We only ever build the tree whole, from sorted keys, and never insert into
// it: the word table creates the index once, its pack rebuilds it, and the
// file is then closed for good.  So this file pair holds the file layout, the
// key order (unsigned bytes, equal keys by record number) and the one-pass
// bulk build that decides which key lands in which page.
//
//   page 0        header: two halves of 512 bytes
//   pages 1 ...   tree pages, numbered level by level from the root down,
//                 left to right within a level
//
// All numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "worktables/disk_file.h"

namespace vq::worktables {

namespace idx {
constexpr std::size_t page_size = 1024;
constexpr std::size_t half_size = 512;

// Header, first half.
constexpr std::size_t type_offset = 0;            // 'R'
constexpr std::size_t status_offset = 1;          // unique/descending flags: none
constexpr std::size_t key_length_offset = 2;      // 2 bytes
constexpr std::size_t key_type_offset = 4;        // 'C'
constexpr std::size_t levels_offset = 5;          // 0 until a tree was built
constexpr std::size_t first_page_offset = 6;      // always 1
constexpr std::size_t table_counter_offset = 7;   // copy of the table's write counter
constexpr std::size_t page_size_offset = 8;       // 2 bytes: 1024
constexpr std::size_t write_count_offset = 10;    // 2 bytes: index write count
constexpr std::size_t key_count_offset = 12;      // 4 bytes
constexpr std::size_t root_page_offset = 16;      // 4 bytes: always 1
constexpr std::size_t free_page_offset = 20;      // 4 bytes: a build leaves no free page
constexpr std::size_t keys_per_page_offset = 24;  // 4 bytes
constexpr std::size_t page_count_offset = 28;     // 4 bytes: pages in the file, header included
constexpr std::size_t first_bytes = 32;           // what closing the index writes again
constexpr std::size_t key_expression_offset = 82; // NUL-padded to the end of the half
constexpr std::size_t max_key_expression = 429;   // byte 511 stays NUL

// Header, second half.
constexpr std::size_t second_type_offset = 512;   // 'R'
constexpr std::size_t table_name_offset = 518;    // file name without directory
constexpr std::size_t table_name_width = 20;
constexpr std::size_t filter_offset = 538;        // no filter: all zero
constexpr std::size_t filter_width = 200;
constexpr std::size_t collation_offset = 768;     // 256 sort weights, one per byte value

constexpr std::uint8_t type_letter = 'R';
constexpr std::uint8_t character_key = 'C';
constexpr int max_key_length = 330;

// Tree page: n (4 bytes), children c0..cm (4 bytes each), record numbers of
// keys 0..m-1 (4 bytes each), keys 0..m-1 (key length each), zeros.
constexpr std::size_t children_offset = 4;
inline std::size_t recnos_offset(int keys_per_page) { return 4 * static_cast<std::size_t>(keys_per_page) + 8; }
inline std::size_t keys_offset(int keys_per_page) { return 8 * static_cast<std::size_t>(keys_per_page) + 8; }
}  // namespace idx

// One record's key: its record number and its key bytes (exactly the key
// length long).  The bytes must outlive the call they are passed to.
struct IndexKey {
  std::uint32_t recno;
  std::string_view key;
};

class IndexFile {
 public:
  // Creates the file anew (replacing any file of that name) and builds the
  // tree over entries, which may come in any order.  The header names the key
  // expression and the table (table_file_name loses any directory); ucDbfWrCnt
  // takes table_write_counter.
  //
  // Returns nullptr, showing nothing, when the file cannot be created (a
  // directory of that name, a file without write permission, an open failure).
  // A key length outside 1..330 or a key expression of 430 characters or more
  // is refused with a run-time error, and nullptr.  A write failure during the
  // build is raised through errors; if ignored, the build gives up and the
  // index is returned with whatever reached the disk.
  static std::unique_ptr<IndexFile> create(const std::string& path, std::string_view key_expression,
                                           int key_length, std::string_view table_file_name,
                                           std::vector<IndexKey> entries,
                                           std::uint8_t table_write_counter, ErrorHandler& errors);

  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile() = default;

  // Record numbers in key order, from the last build: the table's controlling
  // order while the index is open.
  const std::vector<std::uint32_t>& order() const { return order_; }

  // What a pack does to the open index: the file is emptied and the tree
  // built again over entries; ucDbfWrCnt takes table_write_counter, and so,
  // by the second header write, does usIdxWrCnt.  With no entries the file
  // is the header page alone and the level count of the earlier build stays.
  void rebuild(std::vector<IndexKey> entries, std::uint8_t table_write_counter);

  // Clearing the table's index list: ucDbfWrCnt takes the counter, header
  // bytes 0..31 are written again, and the file is closed.  Nothing else in
  // the file changes.
  void close(std::uint8_t table_write_counter);

  bool is_open() const { return file_.is_open(); }

 private:
  IndexFile(DiskFile file, int key_length, ErrorHandler& errors);

  void sort_into_order(std::vector<IndexKey>& entries);
  void build(const std::vector<IndexKey>& sorted);
  void write_header();

  DiskFile file_;
  int key_length_;
  int keys_per_page_;
  ErrorHandler& errors_;
  std::array<std::uint8_t, idx::page_size> header_{};
  std::vector<std::uint32_t> order_;
};

// Keys per tree page for a key length: 1016 div (k + 8), made odd by taking
// one off an even count, and two off an odd count above 4.  3 for k = 300.
int keys_per_page(int key_length);

}  // namespace vq::worktables
