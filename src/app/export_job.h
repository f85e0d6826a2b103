// The export job: from a chosen table name to its delimited copy.
#pragma once

#include <string>

namespace quarnel {

// The output name: the text up to and including the first "." followed by "ASC", or the
// whole name followed by ".asc" when it has no ".". SALES.DBF gives SALES.ASC.
std::string ASCNAME(const std::string& itchange);

}  // namespace quarnel
