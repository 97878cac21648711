// Stand-in until the message-text file is read: there are no message texts of
// the machine builder, so the built-in ones stay.
#include "ParamFiles.h"

void ReadMessageTextFile() {}
