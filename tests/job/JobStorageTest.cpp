// The element storage: 32-byte elements whose values come back bit for bit,
// whether kept as fixed-point numbers or spilled; 16-byte elements without
// values; links between slabs; copies of values, never of codes; slabs reused
// by the next job.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "JobTestSupport.h"
#include "job/JobModel.h"

namespace {

constexpr uintptr_t kSlabMask = ~((uintptr_t(2) << 20) - 1);

bool Spilled(const JobCoord& c) { return c.code() < jobstore::kSpillEnd; }
bool InSpillTable(const JobCoord& c) { return c.code() < jobstore::kScaledBegin; }
bool ScaledCode(const JobCoord& c) { return !InSpillTable(c) && Spilled(c); }
uint64_t StoredBits(double v) { return std::bit_cast<uint64_t>(v); }
uintptr_t SlabOf(const JobElement* e) { return reinterpret_cast<uintptr_t>(e) & kSlabMask; }

class JobStorageTest : public JobTest {};

TEST_F(JobStorageTest, ValuesComeBackBitForBitAndOnlyNonDecimalOnesSpill)
{
    const double nanPayload = std::bit_cast<double>(uint64_t(0x7FF8000000012345));
    const struct {
        double value;
        bool spills;
    } cases[] = {
        {0.0, false},
        {-0.0, true},
        {1.5, false},
        {0.1, false},
        {-12.3456, false},
        {1e-4, false},
        {107374.1824, false},
        {214748.3645, false},
        {-187904.8190, false},
        {0.1 + 0.2, true},
        {1e-9, true},
        {M_PI, true},
        {214748.3648, true},   // beyond INT32_MAX / 10^4
        {-187904.8193, true},  // below the codes of the spill table
        {-214748.3648, true},
        {1234567.89, true},
        {1e300, true},
        {std::numeric_limits<double>::denorm_min(), true},
        {std::numeric_limits<double>::infinity(), true},
        {-std::numeric_limits<double>::infinity(), true},
        {nanPayload, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        JobElement* e = AllocJobElement();
        ASSERT_NE(e, nullptr);
        e->x = c.value;
        e->u = 7.25;
        EXPECT_EQ(StoredBits(e->x), StoredBits(c.value));
        EXPECT_EQ(Spilled(e->x), c.spills);
        EXPECT_EQ(double(e->u), 7.25);
        // Written again in place: a spilled value, a fixed-point one, a spilled one.
        e->x = 0.1 + 0.2;
        EXPECT_EQ(StoredBits(e->x), StoredBits(0.1 + 0.2));
        e->x = 2.5;
        EXPECT_FALSE(Spilled(e->x));
        e->x = c.value;
        EXPECT_EQ(StoredBits(e->x), StoredBits(c.value));
        e->x += 1.0;
        EXPECT_EQ(StoredBits(e->x), StoredBits(c.value + 1.0));
        EXPECT_EQ(double(e->u), 7.25);
    }
}

TEST_F(JobStorageTest, FourValuesAtOnceGetTheCodesOfOneAtATime)
{
    const double values[] = {0.0, -0.0, 1.5, 0.1, -12.3456, 1e-4, -1e-4, 0.00005, -0.00005, 0.5e-4,
                             214748.3646, 214748.3647, 214748.3648, -187904.8191, -187904.8192,
                             -187904.8193, 0.1 + 0.2, M_PI, 1e300, -1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min(), 33.019999999999996};
    const size_t n = sizeof(values) / sizeof(values[0]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const double v[4] = {values[i], values[j], values[(i + j) % n], values[(i * 7 + j) % n]};
            int32_t q[4];
            const unsigned fixed = jobstore::FixedCodes(v, q);
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(v[k]);
                int32_t one;
                const bool f = jobstore::FixedCode(v[k], one);
                EXPECT_EQ((fixed >> k) & 1u, unsigned(f));
                if (f) {
                    EXPECT_EQ(q[k], one);
                }
            }
            // Recorded at once, each value comes back as it went in.
            JobElement* e = AllocJobElement();
            e->SetValues(v[0], v[1], v[2], v[3]);
            EXPECT_EQ(StoredBits(e->x), StoredBits(v[0]));
            EXPECT_EQ(StoredBits(e->y), StoredBits(v[1]));
            EXPECT_EQ(StoredBits(e->z), StoredBits(v[2]));
            EXPECT_EQ(StoredBits(e->u), StoredBits(v[3]));
        }
    }
}

// Whole numbers take a shorter way to their codes: it must give the codes of
// the general one, and take nothing that is not whole (-0.0, NaN) or has no code.
TEST_F(JobStorageTest, WholeNumbersGetTheCodesOfTheGeneralCheck)
{
    const double values[] = {0.0, -0.0, 1.0, -1.0, 81128.0, 214748.0, 214749.0, -187904.0, -187905.0, 0.5,
                             -3.25, 2147483647.0, -2147483648.0, 4294967296.0, 1e300,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    const size_t n = sizeof(values) / sizeof(values[0]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const double v[4] = {values[i], values[j], values[(i + j) % n], 7.0};
            int32_t q[4], general[4];
            const bool allFixed = jobstore::FixedCodes(v, general) == 0xF;
            bool allWhole = true;
            for (double d : v)
                allWhole = allWhole && d == std::trunc(d) && !std::signbit(d == 0.0 ? d : 1.0);
            int32_t whole[4];
            const bool taken = jobstore::WholeCodes(v, whole, q);
            SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2]);
            EXPECT_EQ(taken, allFixed && allWhole);
            if (!taken)
                continue;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(q[k], general[k]);
                EXPECT_EQ(double(whole[k]), v[k]);
            }
            // The same numbers given as integers set the same codes.
            JobElement* e = AllocJobElement();
            ASSERT_TRUE(e->SetWholeValues(whole));
            EXPECT_EQ(e->x.code(), general[0]);
            EXPECT_EQ(e->y.code(), general[1]);
            EXPECT_EQ(e->z.code(), general[2]);
            EXPECT_EQ(e->u.code(), general[3]);
        }
    }
    const int32_t beyond[4] = {1, 2, 214749, 3};
    EXPECT_FALSE(AllocJobElement()->SetWholeValues(beyond));
}

// Values the importers make by rounding step by step: a job's scales give
// them back from scaled codes, without the spill table.
TEST_F(JobStorageTest, ValuesOfTheJobsScalesKeepScaledCodesAndComeBackBitForBit)
{
    const double inch = 25.4;
    ASSERT_TRUE(jobstore::UseScale({0.01, false, 1000.0, 1.0}));   // metric drill digits, 10^-2
    ASSERT_TRUE(jobstore::UseScale({1e-4, false, inch, 1000.0}));  // inch drill digits to micrometres
    const struct {
        double value;
        bool scaled;
    } cases[] = {
        {0.0013 * 25400.0, true},                 // a G-code inch offset in micrometres: every job's scale
        {-0.0205 * 25400.0 + 0.0, false},         // 520.7 has a fixed-point code of its own
        {(2365 * 0.01) * 1000.0, true},
        {(-2365 * 0.01) * 1000.0, true},
        {(8388607 * 0.01) * 1000.0, true},        // the largest n of a scale
        {(8388608 * 0.01) * 1000.0, false},       // beyond it: spilled
        {((69724 * 1e-4) * inch) * 1000.0, true},
        {((-3 * 1e-4) * inch) * 1000.0, true},
        {((69724 * 1e-4) * inch) * 1000.0 + 1e-9, false},
        {(2365 * 0.001) * 1000.0, false},         // a power of ten the job never named
        {M_PI, false},
        {0.1 + 0.2, false},
        {-0.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        JobElement* e = AllocJobElement();
        e->SetValues(c.value, 1.0, c.value, 2.0);
        for (const JobCoord* v : {&e->x, &e->z}) {
            EXPECT_EQ(StoredBits(*v), StoredBits(c.value));
            int32_t q;
            if (!jobstore::FixedCode(c.value, q)) {
                EXPECT_EQ(ScaledCode(*v), c.scaled);
            }
        }
        // Written in place over a spilled value and back.
        e->y = M_E;
        e->y = c.value;
        EXPECT_EQ(StoredBits(e->y), StoredBits(c.value));
        e->y = M_E;
        EXPECT_EQ(StoredBits(e->y), StoredBits(M_E));
        EXPECT_EQ(double(e->u), 2.0);
    }
    // The scales go with the job: the next one spills what it did not name.
    ClearJobLists();
    JobElement* e = AllocJobElement();
    e->x = (2365 * 0.01) * 1000.0;
    EXPECT_TRUE(InSpillTable(e->x));
    EXPECT_EQ(StoredBits(e->x), StoredBits((2365 * 0.01) * 1000.0));
    e->y = 0.0013 * 25400.0;
    EXPECT_TRUE(ScaledCode(e->y));
}

TEST_F(JobStorageTest, AJobHasEightScalesAndNamingOneTwiceTakesOne)
{
    int taken = 0;
    for (int k = 1; k <= 12; ++k) {
        const jobstore::Scale s{std::pow(10.0, -k), false, 1000.0, 1.0};
        taken += jobstore::UseScale(s);
        EXPECT_TRUE(jobstore::UseScale(s) || taken == jobstore::kScaleCount - 1);
    }
    EXPECT_EQ(taken, jobstore::kScaleCount - 1);  // one is every job's own
    EXPECT_FALSE(jobstore::UseScale({0.0, false, 1.0, 1.0}));
    // Each of the scales taken decodes its own values.
    for (int k = 1; k <= taken; ++k) {
        const double v = (12345 * std::pow(10.0, -k)) * 1000.0;
        JobElement* e = AllocJobElement();
        e->x = v;
        EXPECT_EQ(StoredBits(e->x), StoredBits(v));
        int32_t q;
        if (!jobstore::FixedCode(v, q)) {
            EXPECT_TRUE(ScaledCode(e->x));
        }
    }
}

TEST_F(JobStorageTest, AJobTakenOutGivesBackTheUnusedPagesOfItsLastSlabAndCountsWhatItKeeps)
{
    JobElement* tail = nullptr;
    for (int i = 0; i < 70000; ++i) {
        JobElement* e = AllocJobElement();
        e->x = i;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
    }
    const uint64_t whole = JobPoolBytes();
    JobModel taken = TakeJobModel();
    InstallJobModel(taken);
    const uint64_t kept = JobPoolBytes();
    // Two slabs: 65535 elements fill the first, the second holds the rest
    // and its header, to the end of their page.
    const uint64_t used = ((70000 - 65535 + 1) * 32 + 4095) / 4096 * 4096;
    EXPECT_EQ(whole - kept, (2u << 20) - used);
    // Elements added later take the returned pages, cleared.
    for (int i = 0; i < 70000; ++i) {
        JobElement* e = AllocJobElement();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(StoredBits(e->y), StoredBits(0.0));
        e->y = 0.5;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
    }
    EXPECT_GT(JobPoolBytes(), kept);
    int n = 0;
    for (JobElement* p = JobList; p; p = p->next, ++n)
        if (n < 70000) {
            ASSERT_EQ(double(p->x), double(n));
        }
    EXPECT_EQ(n, 140000);
}

TEST_F(JobStorageTest, ASpilledValueRewrittenInPlaceKeepsItsSlotAndLeavesOthersAlone)
{
    JobElement* a = AllocJobElement();
    JobElement* b = AllocJobElement();
    a->x = M_PI;
    b->x = M_E;
    const int32_t slot = a->x.code();
    a->x = M_SQRT2;
    EXPECT_EQ(a->x.code(), slot);
    EXPECT_EQ(StoredBits(a->x), StoredBits(M_SQRT2));
    EXPECT_EQ(StoredBits(b->x), StoredBits(M_E));
    // Thousands of spilled values, over several chunks of the table.
    std::vector<JobElement*> many;
    for (int i = 0; i < 20000; ++i) {
        JobElement* e = AllocJobElement();
        e->y = i + 1.0 / 3.0;
        e->z = -i - 1e-9;
        many.push_back(e);
    }
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(StoredBits(many[i]->y), StoredBits(i + 1.0 / 3.0)) << i;
        ASSERT_EQ(StoredBits(many[i]->z), StoredBits(-i - 1e-9)) << i;
    }
}

TEST_F(JobStorageTest, CopyingAnElementCopiesValuesIntoItsOwnSlots)
{
    JobElement* a = AllocJobElement();
    JobElement* b = AllocJobElement();
    JobElement* c = AllocJobElement();
    a->kind = ELEM_ARC | ELEM_FLAG_PEN_UP;
    a->x = 1.25;
    a->y = -0.0;
    a->u = M_PI / 3;
    a->tool = 70000;
    a->sourceLine = 42;
    a->next = c;
    *b = *a;
    EXPECT_EQ(b->kind, a->kind);
    EXPECT_EQ(b->sourceLine, 42);
    EXPECT_EQ(int32_t(b->tool), 70000);
    EXPECT_EQ(static_cast<JobElement*>(b->next), c);
    EXPECT_EQ(static_cast<JobElement*>(b->prev), nullptr);
    EXPECT_EQ(StoredBits(b->y), StoredBits(-0.0));
    EXPECT_EQ(StoredBits(b->u), StoredBits(M_PI / 3));
    EXPECT_NE(b->u.code(), a->u.code());
    b->u = M_PI / 7;  // rewrites b's slot only
    EXPECT_EQ(StoredBits(a->u), StoredBits(M_PI / 3));
    // One coordinate assigned from another copies the value too.
    c->z = a->u;
    c->z = 0.5;
    EXPECT_EQ(StoredBits(a->u), StoredBits(M_PI / 3));
}

TEST_F(JobStorageTest, ToolsBeyondSixteenBitsAreKeptExactly)
{
    const int32_t tools[] = {0, 1, 99, 32767, -32767, -32768, 32768, 100000, -100000, INT32_MAX, INT32_MIN};
    JobElement* e = AllocJobElement();
    JobElement* other = AllocJobElement();
    other->tool = 123456;
    for (int32_t t : tools) {
        e->tool = t;
        EXPECT_EQ(int32_t(e->tool), t);
    }
    EXPECT_EQ(int32_t(other->tool), 123456);
}

TEST_F(JobStorageTest, LinksReachAcrossSlabs)
{
    // More elements than one slab holds.
    std::vector<JobElement*> list;
    JobElement* tail = nullptr;
    for (int i = 0; i < 150000; ++i) {
        JobElement* e = AllocJobElement();
        ASSERT_NE(e, nullptr);
        e->sourceLine = i;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
        list.push_back(e);
    }
    std::set<uintptr_t> slabs;
    for (JobElement* e : list)
        slabs.insert(SlabOf(e));
    EXPECT_GE(slabs.size(), 3u);
    int n = 0;
    for (JobElement* e = JobList; e; e = e->next, ++n)
        ASSERT_EQ(e, list[size_t(n)]);
    EXPECT_EQ(n, 150000);
    for (JobElement* e = tail; e; e = e->prev)
        --n;
    EXPECT_EQ(n, 0);
    // First and last element linked directly, both ways.
    list.front()->prev = list.back();
    list.back()->next = list.front();
    EXPECT_EQ(static_cast<JobElement*>(list.front()->prev), list.back());
    EXPECT_EQ(static_cast<JobElement*>(list.back()->next), list.front());
}

// An arc's end has no values and takes half the storage of an element, in
// slabs of its own: both kinds link with each other in one list, each kind
// goes back to its own free list, and a job taken out and installed again
// keeps them.
TEST_F(JobStorageTest, ElementsWithoutValuesTakeHalfTheStorageAndLinkWithTheOthers)
{
    const uint64_t empty = JobPoolBytes();
    std::vector<JobElement*> list;
    JobElement* tail = nullptr;
    constexpr int kPairs = 140000;  // past one slab of either kind
    for (int i = 0; i < 2 * kPairs; ++i) {
        JobElement* e = i % 2 ? AllocValuelessJobElement(ThreadJob()) : AllocJobElement();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(HasJobValues(e), i % 2 == 0);
        e->kind = i % 2 ? ELEM_ARC_END : ELEM_MOVE_XY;
        e->tool = i < 8 ? 70000 + i : 3;  // beyond 16 bits: kept aside by the element's address
        e->sourceLine = i;
        if (i % 2 == 0)
            e->x = i / 2;  // whole numbers within the fixed-point range: nothing spills
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
        list.push_back(e);
    }
    JobModel taken = TakeJobModel();
    InstallJobModel(taken);
    // Elements, slab headers and the ends of the last slabs' pages.
    const uint64_t bytes = JobPoolBytes() - empty;
    EXPECT_GE(bytes, uint64_t(kPairs) * (32 + 16));
    EXPECT_LT(bytes, uint64_t(kPairs) * (32 + 16) + 64 * 1024);

    int n = 0;
    for (JobElement* e = JobList; e; e = e->next, ++n) {
        ASSERT_EQ(e, list[size_t(n)]);
        ASSERT_EQ(e->sourceLine, n);
        ASSERT_EQ(int32_t(e->tool), n < 8 ? 70000 + n : 3);
        if (n % 2 == 0) {
            ASSERT_EQ(double(e->x), double(n / 2));
        }
    }
    EXPECT_EQ(n, 2 * kPairs);
    for (JobElement* e = tail; e; e = e->prev)
        --n;
    EXPECT_EQ(n, 0);

    // Freed elements come back to the kind they were, cleared.
    JobElement* full = list[100];
    JobElement* half = list[101];
    UnlinkJobElement(JobList, half);
    FreeJobElement(half);
    UnlinkJobElement(JobList, full);
    FreeJobElement(full);
    EXPECT_EQ(AllocValuelessJobElement(ThreadJob()), half);
    EXPECT_EQ(half->sourceLine, 0);
    EXPECT_EQ(AllocJobElement(), full);
    EXPECT_EQ(StoredBits(full->x), StoredBits(0.0));
}

// A test that changes how storage is prepared leaves the default to the next one.
struct RestoreWarming {
    ~RestoreWarming() { SetJobStorageWarmAhead(JobStorageWarming::On); }
};

TEST_F(JobStorageTest, SlabsAreReusedByTheNextJobAndElementsComeCleared)
{
    // Without slabs warmed ahead, which would join the kept ones in their
    // own time and might be the next job's first.
    RestoreWarming restore;
    SetJobStorageWarmAhead(JobStorageWarming::Off);
    auto fill = [](int count) {
        std::set<uintptr_t> slabs;
        JobElement* tail = nullptr;
        for (int i = 0; i < count; ++i) {
            JobElement* e = AllocJobElement();
            e->kind = ELEM_MOVE_AXES;
            e->x = M_PI;
            e->tool = 99999;
            e->sourceLine = i;
            InsertJobElementAfter(JobList, tail, e);
            tail = e;
            slabs.insert(SlabOf(e));
        }
        return slabs;
    };
    const std::set<uintptr_t> first = fill(100000);
    const uint64_t poolBytes = JobPoolBytes();
    EXPECT_GE(poolBytes, first.size() * (2u << 20));
    ClearJobLists();
    EXPECT_GE(JobPoolKeptBytes(), first.size() * (2u << 20));
    EXPECT_LT(JobPoolBytes(), poolBytes);

    // The next job writes over the same slabs; a new element holds nothing of the old one.
    JobElement* e = AllocJobElement();
    EXPECT_TRUE(first.count(SlabOf(e)));
    EXPECT_EQ(e->kind, 0);
    EXPECT_EQ(static_cast<JobElement*>(e->next), nullptr);
    EXPECT_EQ(static_cast<JobElement*>(e->prev), nullptr);
    EXPECT_EQ(int32_t(e->tool), 0);
    EXPECT_EQ(e->sourceLine, 0);
    EXPECT_EQ(StoredBits(e->x), StoredBits(0.0));
    FreeJobElement(e);

    // A job taken out and dropped gives its slabs back as well.
    const std::set<uintptr_t> second = fill(100000);
    {
        JobModel taken = TakeJobModel();
        EXPECT_EQ(JobList, nullptr);
        ASSERT_NE(taken.list, nullptr);
    }
    const std::set<uintptr_t> third = fill(1000);
    EXPECT_TRUE(second.count(*third.begin()));
}

TEST_F(JobStorageTest, AnInstalledJobKeepsItsSpilledValuesAndTheReplacedOneGoesWithTheModel)
{
    JobModel built;
    {
        // Built as a worker would: in the model's own storage.
        JobModel mine = TakeJobModel();
        JobElement* e = AllocJobElement();
        e->u = M_PI;
        e->tool = -50000;
        InsertJobElementAfter(JobList, nullptr, e);
        built = TakeJobModel();
        InstallJobModel(mine);
    }
    JobElement* old = AllocJobElement();
    old->x = M_E;
    InsertJobElementAfter(JobList, nullptr, old);
    InstallJobModel(built);
    ASSERT_NE(JobList, nullptr);
    EXPECT_EQ(StoredBits(JobList->u), StoredBits(M_PI));
    EXPECT_EQ(int32_t(JobList->tool), -50000);
    ASSERT_NE(built.list, nullptr);
    EXPECT_EQ(StoredBits(built.list->x), StoredBits(M_E));
}

TEST_F(JobStorageTest, ABlockKeepsItsElementsWhenTheJobIsCleared)
{
    JobElementBlock block(3);
    block[0].x = M_PI;
    block[0].next = &block[1];
    block[1].next = &block[2];
    block[2].y = 0.5;
    for (int i = 0; i < 70000; ++i)
        InsertJobElementAfter(JobList, nullptr, AllocJobElement());
    ClearJobLists();
    for (int i = 0; i < 70000; ++i)
        AllocJobElement()->x = 1.0 / 3.0;
    EXPECT_EQ(StoredBits(block[0].x), StoredBits(M_PI));
    EXPECT_EQ(static_cast<JobElement*>(block[0].next->next), &block[2]);
    EXPECT_EQ(double(block[2].y), 0.5);
}

constexpr uint64_t kSlab = uint64_t(2) << 20;

void StartWithoutKeptStorage()
{
    ClearJobLists();
    ReturnKeptJobStorage();
    ASSERT_EQ(JobPoolKeptBytes(), 0u);
}

// The warming threads work on their own time: storage they are to prepare is
// waited for, and where none is due they are given a moment to show that they
// prepare none.
void ExpectKeptAhead(uint64_t bytes)
{
    if (bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (JobPoolKeptBytes() < bytes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(JobPoolKeptBytes(), bytes);
}

TEST_F(JobStorageTest, AGrowingJobFindsStorageReadyAndItIsGivenBackWithTheKeptStorage)
{
    ReturnKeptJobStorage();
    ASSERT_EQ(JobPoolKeptBytes(), 0u);
    // Past one slab, the storage ahead of the job is prepared while it grows.
    JobElement* tail = nullptr;
    constexpr int kCount = 300000;  // about five slabs
    for (int i = 0; i < kCount; ++i) {
        JobElement* e = AllocJobElement();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sourceLine, 0);
        e->x = 1.0 / (i + 3);
        e->sourceLine = i;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
    }
    int i = 0;
    for (JobElement* e = JobList; e; e = e->next, ++i) {
        ASSERT_EQ(e->sourceLine, i);
        ASSERT_EQ(StoredBits(e->x), StoredBits(1.0 / (i + 3)));
    }
    EXPECT_EQ(i, kCount);
    ExpectKeptAhead(4 * kSlab);  // never more than a little ahead

    // Given back, it stays given back, even a slab that was being prepared.
    ReturnKeptJobStorage();
    EXPECT_EQ(JobPoolKeptBytes(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(JobPoolKeptBytes(), 0u);
}

// Growing by about five slabs; what was prepared ahead of it is kept storage.
void GrowAJob()
{
    JobElement* tail = nullptr;
    for (int i = 0; i < 300000; ++i) {
        JobElement* e = AllocJobElement();
        ASSERT_NE(e, nullptr);
        e->sourceLine = i;
        InsertJobElementAfter(JobList, tail, e);
        tail = e;
    }
}

bool NoCoreIdle() { return false; }
bool ACoreIdle() { return true; }

// A process that reads one file and ends prepares storage ahead only while a
// core stands idle, or not at all: a growing job then takes only what it fills.
TEST_F(JobStorageTest, WarmingAheadFollowsItsModeAndTheIdleCores)
{
    RestoreWarming restore;
    const struct {
        const char* name;
        JobStorageWarming mode;
        bool (*coreIdle)();
        uint64_t keptAhead;
    } cases[] = {
        {"off", JobStorageWarming::Off, ACoreIdle, 0},
        {"no core idle", JobStorageWarming::WhenCoreIdle, NoCoreIdle, 0},
        {"a core idle", JobStorageWarming::WhenCoreIdle, ACoreIdle, 4 * kSlab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithoutKeptStorage());
        SetJobStorageWarmAhead(c.mode, c.coreIdle);
        GrowAJob();
        ExpectKeptAhead(c.keptAhead);
    }
}

// A job expected to hold a number of elements has storage prepared for what
// it will fill and no more; one that grows past the guess has it prepared
// ahead again.
TEST_F(JobStorageTest, WarmingAheadStopsWhereTheExpectedJobEnds)
{
    RestoreWarming restore;
    const struct {
        const char* name;
        uint64_t expected;
        uint64_t keptAhead;
    } cases[] = {
        {"as many as it holds", 300000, 0},
        {"fewer than it holds", 100000, 4 * kSlab},
        {"not known", 0, 4 * kSlab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartWithoutKeptStorage());
        SetJobStorageWarmAhead(JobStorageWarming::On);
        ExpectJobElements(ThreadJob(), c.expected);
        GrowAJob();
        ExpectKeptAhead(c.keptAhead);
    }
}

} // namespace
