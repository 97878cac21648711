// Temporary: logs the code only, until the error box lands.
#include "ErrorReporter.h"

#include "ProtocolLog.h"

void ShowErrorMessage(int code, int a, int b)
{
    ProtocolLogF("*** ERROR *** %d (%d, %d)", code, a, b);
}
