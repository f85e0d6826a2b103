// The batch export: `quarnel1 TABLE...` exports each table without the screen.
#pragma once

namespace quarnel {

// Exports each table named on the command line as the export job does (output name by
// ASCNAME beside the table, USE, COPY_DELIMITED with the double quote) and prints
// "SALES.ASC: 1234 records" for each. A failure is reported in one line on standard error
// and ends the run. Returns the exit status: 0, 1 after a failure, 2 for a usage error.
int batch_main(int argc, char** argv);

}  // namespace quarnel
