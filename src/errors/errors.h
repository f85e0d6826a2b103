// The error handlers: the six routines the runtime's dispatch calls by name, and the
// screen forms of its fatal report and continue prompt.
#pragma once

#include <string>

#include "runtime/runtime_error.h"

namespace quarnel {

// The module's entry routine, called once before the main routine; it does nothing.
void ERRORSYS();

// Registers the six handlers and the screen forms of the reports with the runtime. They
// replace the standard-error forms once the screen is up.
void install_screen_handlers();

// Each writes its line on row 0. EXPR_ERROR and UNDEF_ERROR end the system themselves;
// after MISC_ERROR and DB_ERROR the dispatch ends it. OPEN_ERROR and PRINT_ERROR ask for a
// retry: true tries the step again.
bool EXPR_ERROR(const HandlerCall& call);
bool UNDEF_ERROR(const HandlerCall& call);
bool MISC_ERROR(const HandlerCall& call);
bool OPEN_ERROR(const HandlerCall& call);
bool DB_ERROR(const HandlerCall& call);
bool PRINT_ERROR(const HandlerCall& call);

// The screen forms: the report line on row 0 with "  Continue? (Y/N)" at column 61, one
// key read after the pending ones are thrown away, row 0 cleared and the cursor put back.
// The answer is yes for Y, y, T or t.
bool ask_continue(const std::string& report_line);
void show_fatal_report(const std::string& report_line);

}  // namespace quarnel
