// The export job: from a chosen table name to its delimited copy.
#pragma once

#include <string>

namespace quarnel {

// The output name: the text up to and including the first "." followed by "ASC", or the
// whole name followed by ".asc" when it has no ".". SALES.DBF gives SALES.ASC.
std::string ASCNAME(const std::string& table_name);

// The copy, after a Yes: the table opened again in work area 1, its record count and the
// wait messages on row 22 (over the key legend), every record written to `output_name`,
// all tables closed. Its steps carry the main routine's source lines, where its failures
// are reported.
void MAKEASC(const std::string& table_name, const std::string& output_name);

}  // namespace quarnel
