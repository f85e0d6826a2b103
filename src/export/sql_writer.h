// The SQL format: a script for psql that makes a PostgreSQL table of a dBASE table and
// loads its records, the CSV's typed cells in COPY's text format. The script is data for
// psql: identifiers are always quoted, and no value can end the COPY data early.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/csv_writer.h"

namespace quarnel {

// The longest identifier PostgreSQL keeps, in bytes.
inline constexpr std::size_t kSqlNameBytes = 63;

// A name as a quoted identifier: in double quotes, those inside doubled.
std::string sql_identifier(std::string_view name);

// The UTF-8 text `name` cut to at most `bytes` bytes at a character boundary.
std::string cut_utf8(std::string_view name, std::size_t bytes);

// The name of a table in the script, from its file name (a path may be given): the name
// without its last extension, ASCII letters in lower case, bytes that are not UTF-8 as _,
// cut to 63 bytes; "table" when that leaves nothing.
std::string sql_table_name(const std::string& file_name);

// Names that are unique among those taken: a name taken gets _2, _3 ... within 63 bytes.
class SqlNames {
 public:
  SqlNames() = default;
  explicit SqlNames(std::set<std::string> reserved) : taken_(std::move(reserved)) {}
  // `name` (at most 63 bytes) or the first free of its numbered forms, now taken.
  std::string take(const std::string& name);
  bool taken(const std::string& name) const { return taken_.count(name) != 0; }

 private:
  std::set<std::string> taken_;
};

// The columns' names in the script from their names in UTF-8: cut to 63 bytes, field_N for
// an empty one (N its place, from 1), and a name that an earlier column or a system column
// of PostgreSQL has (tableoid, xmin, cmin, xmax, cmax, ctid) numbered.
std::vector<std::string> sql_column_names(const std::vector<std::string>& names);

// The PostgreSQL type of a column.
std::string sql_type(const CsvColumn& column);

class SqlWriter : public CsvWriter {
 public:
  // `table_name` is the table's name in the script, unique there. The first table of a
  // script puts the script's own first lines before its own (`script_start`).
  SqlWriter(CsvLayout layout, CodePage& page, MemoFile* memo, bool keep_deleted, std::string table_name,
            bool script_start);

  // The script's start, then the transaction's: CREATE TABLE and COPY ... FROM STDIN.
  void put_header(TextBuffer& text) override;
  // The end of the data and of the transaction.
  std::string_view trailer(std::uint64_t) const override { return kTrailer; }

  // Lines that make the COPY of the table fail for sure, and psql stop, when the script
  // breaks off inside its data (a line of more values than the table has columns).
  std::string breaking_lines() const;

 private:
  static constexpr std::string_view kTrailer = "\\.\nCOMMIT;\n";

  std::string table_name_;
  bool script_start_;
};

}  // namespace quarnel
