// The program's side of the import host names the files an import writes as
// the plain host of the import tools does (tests/importhost).
#include <gtest/gtest.h>

#include "../importhost/FileNameCases.h"

TEST(ProgramImportHost, NamesFilesAsThePlainHostDoes)
{
    ExpectFileNamesAsTheProgramNamesThem();
}
