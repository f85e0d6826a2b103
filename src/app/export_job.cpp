/*
 * Two routes lead from a table name to its export. export_file() passes the table it opens
 * straight to the exporter and hands the outcome back as a value. MAKEASC() works through the
 * current work area instead, so its calls depend on their order, and it sets the step before each
 * one so that a failure is reported under that step.
 */
#include "app/export_job.h"

#include "app/copy_delimited.h"
#include "app/main_loop.h"
#include "runtime/number_text.h"
#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/screen.h"

namespace quarnel {

std::string ASCNAME(const std::string& table_name) {
  // The first dot decides, not the last: A.B.DBF gives A.ASC.
  const auto first_dot = table_name.find('.');
  if (first_dot != std::string::npos) return table_name.substr(0, first_dot + 1) + "ASC";
  return table_name + ".asc";
}

TableExport export_file(const std::string& table_name, NameSource names, TableOpening opening,
                        const ExportFormat& format, const OutputDestination& destination) {
  TableExport result;
  result.open = open_table(table_name, names, opening);
  if (!result.open.table) return result;
  // A listed name is the file itself; the .cpg file lies beside it.
  result.outcome = export_records(*result.open.table, result.open.path, format, destination);
  // Only the table goes; the rest of `open`, its path included, stays for the caller.
  result.open.table.reset();
  return result;
}

void MAKEASC(const std::string& table_name, const std::string& output_name) {
  Runtime& rt = runtime();
  rt.set_line(Quarnel1Step::SelectArea);
  SELECT(Value("A"));
  rt.set_line(Quarnel1Step::SecondOpen);
  USE(Value(table_name), NameSource::Listed);
  rt.set_line(Quarnel1Step::CountRecords);
  const long totrec = LASTREC();
  rt.set_line(Quarnel1Step::WaitMessage);
  CENTERIT(22, "                  Wait.                  ", 0);
  rt.set_line(Quarnel1Step::CountMessage);
  CENTERIT(22, number_text(static_cast<double>(totrec), 6, 0) + " Records - Wait. ", 0);
  // The messages must be on the terminal while the copy runs.
  screen().refresh();
  rt.set_line(Quarnel1Step::Copy);
  COPY_DELIMITED(Value(output_name), Value("\""), NameSource::Listed);
  rt.set_line(Quarnel1Step::CloseAfterCopy);
  CLOSE_TABLES();
}

}  // namespace quarnel
