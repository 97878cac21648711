// The loader's state on its own, without the loader's file reading: the
// post-passes mark a streamed job in it, and the import tools link those
// passes without Qt.
#include "JobLoader.h"
#include "ProgramRoot.h"

JobLoader& TheJobLoader()
{
    return ProgramRoot::Current().Part<JobLoader>();
}
