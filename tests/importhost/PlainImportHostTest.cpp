// The plain host that the import tools link in place of the program's.
#include <gtest/gtest.h>

#include "FileNameCases.h"
#include "job/ImportContext.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "core/ParamTable.h"

TEST(PlainImportHost, NamesFilesAsTheProgramDoes)
{
    ExpectFileNamesAsTheProgramNamesThem();
}

// A tool knows no program file, trace log or job name: the files go to the
// home folder and no element dump is written.
TEST(PlainImportHost, TakesNoNamesFromTheProgram)
{
    ImportFacts facts;
    facts.programPath = "/stale/prog.ngc";
    facts.protocolFileName = "/stale/prog.PRO";
    facts.jobFileName = "/stale/job.dxf";
    ImportHostTakeNames(facts);
    EXPECT_TRUE(facts.programPath.empty());
    EXPECT_TRUE(facts.protocolFileName.empty());
    EXPECT_TRUE(facts.jobFileName.empty());
}
