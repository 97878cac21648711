// Shared helpers of the job tests: a clean parameter table and job per test,
// files written into the test's home folder, the job flattened for checks.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "TestHome.h"
#include "job/JobModel.h"

// The flags the importers record on a travel and on a cut, both absolute.
inline constexpr uint32_t UP = ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE;
inline constexpr uint32_t DOWN = ELEM_FLAG_ABSOLUTE;

struct ElementView {
    uint32_t kind;
    double x, y, z, u;
    int32_t tool;
};

class JobTest : public HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes `content` to a file of the test home and returns its path.
    std::string WriteFile(const QString& name, const QByteArray& content);
    // Every character GetJobChar returns up to and including the first 0.
    static std::string ReadAllChars(int limit = 1 << 20);
};

std::vector<ElementView> ListElements(const JobElement* head);
