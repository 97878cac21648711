/*
 * Imports the whole input as keyword NC, its first byte also picking the scales.
 */
#include "FuzzImport.h"
#include "job/ImportContext.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both coordinate scales: without and with decimal points.
    const bool decimals = size > 0 && (data[0] & 1);
    // An odd first byte gives 1000 and 3600, empty input 1 and 3.6.
    CurrentImport().keywordLinearFactor = decimals ? 1000.0 : 1.0;
    CurrentImport().keywordRotaryFactor = decimals ? 3600.0 : 3.6;
    FuzzImport(DATA_FORMAT_KEYWORD_NC, data, size);
    return 0;
}
