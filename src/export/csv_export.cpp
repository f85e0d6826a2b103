/*
 * Hands one table to the shared export with the destination made from the output's name, then
 * repacks the outcome's counts, lines and failure words.
 */
#include "export/csv_export.h"

namespace quarnel {

CsvCopy copy_csv(Table& table, const std::string& table_path, const std::string& output, const CsvOptions& options) {
  const ExportOutcome outcome = export_records(table, table_path, options, output_destination(output));
  CsvCopy copy;
  static_cast<ExportCounts&>(copy) = outcome.counts;
  copy.records = outcome.lines;
  if (outcome.failure) copy.failure = outcome.failure->words;
  return copy;
}

}  // namespace quarnel
