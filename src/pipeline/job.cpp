/*
 * Reads and writes fields by name on a table. Each helper looks up the field's index and falls
 * back to 0, an empty view or no write when the field is not found. append_structure_row builds on
 * put_text and put_number to fill one new structure record.
 */
#include "pipeline/job.h"

namespace vq::pipeline {

double field_number(const worktables::Table& table, std::string_view name) {
  int index = table.find_field(name);
  return index < 0 ? 0.0 : table.field_number(static_cast<std::size_t>(index));
}

void put_number(worktables::Table& table, std::string_view name, double value) {
  int index = table.find_field(name);
  if (index >= 0) table.replace_number(static_cast<std::size_t>(index), value);
}

void put_text(worktables::Table& table, std::string_view name, std::string_view value) {
  int index = table.find_field(name);
  if (index >= 0) table.replace_text(static_cast<std::size_t>(index), value);
}

std::string_view field_text(const worktables::Table& table, std::string_view name) {
  int index = table.find_field(name);
  return index < 0 ? std::string_view{} : table.field_bytes(static_cast<std::size_t>(index));
}

void append_structure_row(worktables::Table& structure, std::string_view name, std::string_view type,
                          int length, int decimals) {
  structure.append_blank();
  put_text(structure, "field_name", name);
  put_text(structure, "field_type", type);
  put_number(structure, "field_len", length);
  // With decimals below zero, field_dec keeps whatever the blank record appended above holds.
  if (decimals >= 0) put_number(structure, "field_dec", decimals);
}

}  // namespace vq::pipeline
