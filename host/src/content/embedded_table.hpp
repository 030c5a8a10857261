#pragma once

#include "content/table.hpp"

namespace quillora::content {

// The table generated at build time from the interface's web build output.
const Table& embedded_table();

}  // namespace quillora::content
