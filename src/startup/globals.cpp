// globals.cpp -- the process-wide objects, defined in the order in which they must be built:
// the lead-byte table, the error state, the message table, the extraction request. The
// language builds objects of one file in the order of their definitions.
#include "archive/engine_state.h"
#include "extract/driver.h"
#include "platform/codepage.h"
#include "startup/error_state.h"
#include "startup/run_state.h"
#include "ui/message_table.h"

LeadByteTable gLeadByteTable;
ErrorState gErrorState;
MessageTable gMessageTable;
ExtractSettings gExtractSettings;
RunState gRunState;
EngineState gEngine;
