// The batch export: `quarnel1 TABLE...` exports each table without the screen.
#pragma once

namespace quarnel {

// Exports each table named on the command line through the export's entry point (output
// name by ASCNAME beside the table, the delimited format with the double quote) and prints
// "SALES.ASC: 1234 records" for each. A failure is reported in one line on standard error,
// in the system's words and with what became of the output ("MISSING.DBF: No such file or
// directory", "OLD.DBF: not a dBASE table (version byte 0x01)", "SALES.DBF: export
// interrupted, SALES.ASC left as it was"), and the run goes on with the next table.
// Returns the exit status: 0, 1 when any table failed, 2 for a usage error; a termination
// signal ends the run with its own status, 128 + N.
int batch_main(int argc, char** argv);

}  // namespace quarnel
