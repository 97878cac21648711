// Runs the importer of the format in SP over a job file as the loader would
// (PrepareImport, init, parse until done or aborted), without the post-passes
// or the empty-job check, and hands back the main list flattened.
#pragma once

#include <string>
#include <vector>

#include "JobTestSupport.h"

std::vector<ElementView> RunImporter(const std::string& path);
// Only the elements of one type.
std::vector<ElementView> ElementsOfType(const std::vector<ElementView>& v, uint32_t type);
// Lines of a text file without their line feeds.
std::vector<std::string> TextLines(const std::string& path);
