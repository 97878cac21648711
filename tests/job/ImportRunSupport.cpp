/*
 * Runs an importer step by step on the current import context and offers filters for what it
 * leaves behind: elements by type and text files by line.
 */
#include "ImportRunSupport.h"
#include "job/ImportContext.h"

#include <fstream>

#include "job/JobImport.h"
#include "job/JobReader.h"

std::vector<ElementView> RunImporter(const std::string& path)
{
    EXPECT_TRUE(OpenJobFile(path.c_str()));
    PrepareImport();
    ImportContext& ctx = CurrentImport();
    ctx.abort = 0;
    CurrentImport().importer.init(ctx);
    // The guard ends a parser that never reports its end after ten million steps.
    for (int guard = 0; guard < 10000000 && !ctx.abort && CurrentImport().importer.parse(ctx); ++guard) {}
    CloseJobFile();
    // Closing flushes the log, so a test can read its lines right after the run.
    if (CurrentImport().importLog) {
        std::fclose(CurrentImport().importLog);
        CurrentImport().importLog = nullptr;
    }
    return ListElements(JobList);
}

std::vector<ElementView> ElementsOfType(const std::vector<ElementView>& v, uint32_t type)
{
    std::vector<ElementView> out;
    for (const auto& e : v)
        if ((e.kind & ELEM_TYPE_MASK) == type)
            out.push_back(e);
    return out;
}

std::vector<std::string> TextLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
