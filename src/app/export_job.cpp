#include "app/export_job.h"

#include "app/main_loop.h"
#include "export/delimited.h"
#include "data/table.h"
#include "platform/file_path.h"
#include "runtime/number_text.h"
#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/screen.h"

namespace quarnel {

std::string ASCNAME(const std::string& table_name) {
  const auto first_dot = table_name.find('.');
  if (first_dot != std::string::npos) return table_name.substr(0, first_dot + 1) + "ASC";
  return table_name + ".asc";
}

namespace {

// The table opened again in work area 1; null when that failed.
Table* reopen(const std::string& table_name, NameSource names, bool missing_memo_allowed) {
  Runtime& rt = runtime();
  rt.set_line(Quarnel1Step::SelectArea);
  SELECT(Value("A"));
  rt.set_line(Quarnel1Step::SecondOpen);
  USE(Value(table_name), names, TableOpening{missing_memo_allowed});
  return work_areas().current_table();
}

// The memo file a table opened without.
std::string missing_memo(const Table* table) {
  return table && table->memo_missing() ? split_path(table->memo_path()).name : std::string();
}

}  // namespace

std::optional<DelimitedCopy> export_table(const std::string& table_name, const std::string& output_name,
                                          ExportOptions options) {
  Runtime& rt = runtime();
  const Table* table = reopen(table_name, options.names, options.missing_memo_allowed);
  if (!table && options.stop_at_unusable_table && work_areas().last_refusal()) return std::nullopt;
  DelimitedCopy copy;
  copy.missing_memo = missing_memo(table);
  rt.set_line(Quarnel1Step::CountRecords);
  const long totrec = LASTREC();
  if (options.wait_messages) {
    rt.set_line(Quarnel1Step::WaitMessage);
    CENTERIT(22, "                  Wait.                  ", 0);
    rt.set_line(Quarnel1Step::CountMessage);
    CENTERIT(22, number_text(static_cast<double>(totrec), 6, 0) + " Records - Wait. ", 0);
    // The messages must be on the terminal while the copy runs.
    screen().refresh();
  }
  rt.set_line(Quarnel1Step::Copy);
  copy.records = COPY_DELIMITED(Value(output_name), Value("\""), options.names);
  rt.set_line(Quarnel1Step::CloseAfterCopy);
  CLOSE_TABLES();
  return copy;
}

namespace {

// The CSV or SQL export, `copy`, in the steps of the export job.
template <typename Copy>
std::optional<CsvCopy> export_cells(const std::string& table_name, const CsvOptions& options, NameSource names,
                                    const Copy& copy) {
  Table* table = reopen(table_name, names, options.missing_memo_allowed);
  if (!table) return std::nullopt;
  runtime().set_line(Quarnel1Step::Copy);
  CsvCopy copied = copy(*table, names == NameSource::Listed ? table_name : resolve_file_name(table_name, ".DBF"));
  runtime().set_line(Quarnel1Step::CloseAfterCopy);
  CLOSE_TABLES();
  return copied;
}

}  // namespace

std::optional<CsvCopy> export_csv(const std::string& table_name, const std::string& output_name, const CsvOptions& options,
                                  NameSource names) {
  return export_cells(table_name, options, names, [&](Table& table, const std::string& path) {
    return copy_csv(table, path, output_name, options);
  });
}

std::optional<CsvCopy> export_sql(const std::string& table_name, SqlScript& script, const CsvOptions& options,
                                  NameSource names) {
  return export_cells(table_name, options, names, [&](Table& table, const std::string& path) {
    return copy_sql(table, path, script, options);
  });
}

void MAKEASC(const std::string& table_name, const std::string& output_name) {
  export_table(table_name, output_name, ExportOptions{});
}

}  // namespace quarnel
