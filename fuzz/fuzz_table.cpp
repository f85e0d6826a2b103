// A table file of any bytes: opened, read through record buffers of two sizes, and
// exported as delimited text with or without a delimiter, or as CSV.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/copy_delimited.h"
#include "data/table.h"
#include "export/csv_export.h"
#include "fuzz_support.h"

using namespace quarnel;

namespace {

std::string read_back(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> records(Table& t, std::size_t buffer) {
  t.set_block_buffer(buffer);
  std::vector<std::string> all;
  for (bool end = t.go_top(); !end; end = t.skip()) all.emplace_back(t.record(), t.record_length());
  all.emplace_back(t.record(), t.record_length());  // the blank record at end of file
  return all;
}

// An export of n records is empty or ends with a line end and the end-of-file byte.
void export_to(const std::string& name, const char* delimiter) {
  std::uint64_t n = COPY_DELIMITED(Value(name), Value(delimiter));
  std::string out = read_back(name);
  if (n == 0 ? !out.empty() : !out.ends_with("\r\n\x1A")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string table = fuzz::private_file("T.DBF"), memo = fuzz::private_file("T.DBT"),
                           fox_memo = fuzz::private_file("T.FPT"), quoted = fuzz::private_file("T.ASC"),
                           blank = fuzz::private_file("T.TXT"), csv = fuzz::private_file("T.csv");
  fuzz::fresh_runtime();
  fuzz::write_file(table, data, size);
  fuzz::write_file(memo, data, 0);
  fuzz::write_file(fox_memo, data, 0);
  try {
    USE(Value(table));
    if (Table* t = work_areas().current_table()) {
      // Two header bytes the reader ignores pick a buffer size and the delimiter.
      std::size_t buffer = data[12] * 37u;
      if (records(*t, 0) != records(*t, buffer)) std::abort();  // whatever buffer they pass through
      if (data[13] & 2) {
        CsvOptions options;
        options.keep_deleted = data[13] & 4;
        CsvCopy copy = copy_csv(*t, table, csv, options);
        if (!copy.failure && copy.records > 0 && !read_back(csv).ends_with("\r\n")) std::abort();
      } else if (data[13] & 1) {
        export_to(blank, "");
      } else {
        export_to(quoted, "\"");
      }
    }
    CLOSE_TABLES();
  } catch (const SystemExit&) {
    // a damaged table may end the system: an expected outcome
  }
  fuzz::fresh_runtime();
  CLOSE_TABLES();
  return 0;
}
