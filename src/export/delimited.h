// The delimited format: every record of a table as one line of text.
#pragma once

#include <memory>
#include <vector>

#include "data/table.h"
#include "export/pipeline.h"

namespace quarnel {

// The lines of the records of a table of `fields`: fields separated by "," (by a blank
// without a delimiter), character fields enclosed in `delimiter` (0: none), memo fields
// left out, CR LF after each line and 0x1A after the last. A table without memo fields goes
// over as stored; one with them field by field, each value read as its kind and stored
// again, which may fail the export as a type mismatch or a numeric overflow.
std::unique_ptr<RecordEncoder> delimited_encoder(const std::vector<Field>& fields, char delimiter);

}  // namespace quarnel
