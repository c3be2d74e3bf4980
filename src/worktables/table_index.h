// An index over a table's character field, kept in an index file.
#pragma once

#include <string_view>

#include "common/run_error.h"
#include "worktables/table.h"

namespace vq::worktables {

// Clears the table's index list (which writes its header when records were
// written), then builds "<index_name>.idx" over every record with the field
// as key, makes it the table's controlling order and goes to the first key.
// When the file cannot be created, no index comes into force, nothing is
// shown, and the table stays in record order.
bool create_index(Table& table, std::string_view index_name, std::string_view key_field,
                  ErrorHandler& errors);

}  // namespace vq::worktables
